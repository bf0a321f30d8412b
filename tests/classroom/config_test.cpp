// The class settings files: which file wins, what makes a file unusable,
// and who the pupil is by default.
#include "config.h"
#include "sender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using classroom::readConfig;

namespace {

struct Files {
    fs::path dir = fs::temp_directory_path() / ("aoshu-config-" + std::to_string(::getpid()));
    fs::path school = dir / "etc.toml";
    fs::path user = dir / "user.toml";
    Files() { fs::create_directories(dir); }
    ~Files() { fs::remove_all(dir); }
    void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
};

const char* const kGood = "[class]\nserver = \"postgresql://aoshu@school/aoshu\"\nclass = \"三年级二班\"\n";

}  // namespace

TEST(ClassConfig, FilesAndTheirFaults) {
    struct Case {
        const char* name;
        const char* school;  // nullptr: no such file
        const char* user;
        bool classMode;
        std::string server, className, pupil, school_;
        int problems;
    };
    const Case cases[] = {
        {"no files", nullptr, nullptr, false, "", "", "", "", 0},
        {"no [class] table", "[other]\nx = 1\n", "", false, "", "", "", "", 0},
        {"school file alone, pupil from the account", kGood, nullptr, true, "postgresql://aoshu@school/aoshu",
         "三年级二班", "默认", "", 0},
        {"user file wins key by key", kGood,
         "[class]\nclass = \"三年级一班\"\npupil = \"王小明\"\nschool = \"实验小学\"\n", true,
         "postgresql://aoshu@school/aoshu", "三年级一班", "王小明", "实验小学", 0},
        {"bad TOML in the user file: the school's alone", kGood, "[class\nclass = 1", true,
         "postgresql://aoshu@school/aoshu", "三年级二班", "默认", "", 1},
        {"bad TOML, nothing else", nullptr, "[class]\nclass = \"a\" \"b\"\n", false, "", "", "", "", 1},
        {"password in the URI", "[class]\nserver = \"postgresql://aoshu:geheim@school/aoshu\"\nclass = \"a\"\n",
         nullptr, false, "", "", "", "", 1},
        {"password as a URI parameter", nullptr,
         "[class]\nserver = \"postgresql://school/aoshu?user=a&password=x\"\nclass = \"a\"\n", false, "", "", "", "",
         1},
        {"not a URI", "[class]\nserver = \"host=school dbname=aoshu\"\nclass = \"a\"\n", nullptr, false, "", "", "", "",
         1},
        {"a key of the wrong type", "[class]\nserver = \"postgresql://school/aoshu\"\nclass = 3\n", nullptr, false,
         "", "", "", "", 1},
        {"class is not a table", "class = \"a\"\n", nullptr, false, "", "", "", "", 1},
        {"no class name anywhere", "[class]\nserver = \"postgresql://school/aoshu\"\n", nullptr, false, "", "", "",
         "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        if (c.school) files.write(files.school, c.school);
        if (c.user) files.write(files.user, c.user);
        const auto config = readConfig({files.school, files.user}, "默认");
        ASSERT_EQ(config.settings.has_value(), c.classMode);
        EXPECT_EQ(static_cast<int>(config.problems.size()), c.problems);
        EXPECT_EQ(config.notice, c.problems ? classroom::kBadConfigNotice : "");
        if (!c.classMode) continue;
        EXPECT_EQ(config.settings->server, c.server);
        EXPECT_EQ(config.settings->className, c.className);
        EXPECT_EQ(config.settings->pupil, c.pupil);
        EXPECT_EQ(config.settings->school, c.school_);
    }
}

TEST(ClassConfig, WhereTheFilesAre) {
    EXPECT_EQ(classroom::configFiles("/x/conf", "/home/p"),
              (std::vector<fs::path>{"/etc/aoshu/aoshu.toml", "/x/conf/aoshu/aoshu.toml"}));
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/conf"})
        EXPECT_EQ(classroom::configFiles(xdg, "/home/p").back(), fs::path("/home/p/.config/aoshu/aoshu.toml"));
}

TEST(ClassConfig, PupilByDefault) {
    EXPECT_EQ(classroom::defaultPupil("王小明,,,", "wxm"), "王小明");
    EXPECT_EQ(classroom::defaultPupil("Wang Xiaoming", "wxm"), "Wang Xiaoming");
    EXPECT_EQ(classroom::defaultPupil(",,,", "wxm"), "wxm");
    EXPECT_EQ(classroom::defaultPupil("", "wxm"), "wxm");
}

TEST(Backoff, WaitsDoubleUpToTheCapAndASuccessEndsIt) {
    using namespace std::chrono;
    classroom::Backoff backoff(seconds(2), minutes(5));
    const steady_clock::time_point t0{};
    EXPECT_TRUE(backoff.due(t0));
    // Failures at these times give these next tries.
    const std::vector<std::pair<seconds, seconds>> steps = {
        {seconds(0), seconds(2)},    {seconds(2), seconds(6)},     {seconds(6), seconds(14)},
        {seconds(14), seconds(30)},  {seconds(30), seconds(62)},   {seconds(62), seconds(126)},
        {seconds(126), seconds(254)}, {seconds(254), seconds(510)}, {seconds(510), seconds(810)},
        {seconds(810), seconds(1110)},
    };
    for (const auto& [failedAt, next] : steps) {
        SCOPED_TRACE(failedAt.count());
        backoff.failed(t0 + failedAt);
        EXPECT_EQ(backoff.nextTry(), t0 + next);
        EXPECT_FALSE(backoff.due(t0 + next - milliseconds(1)));
        EXPECT_TRUE(backoff.due(t0 + next));
    }
    backoff.succeeded();
    EXPECT_TRUE(backoff.due(t0 + seconds(1110)));
    backoff.failed(t0 + seconds(2000));
    EXPECT_EQ(backoff.nextTry(), t0 + seconds(2002));  // back to the first wait
}
