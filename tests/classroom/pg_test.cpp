// The libpq layer: what OpenServer makes of a URI, and statements,
// transactions and errors against a real server that also goes away.
#include "pg.h"
#include "shared_server.h"

#include <gtest/gtest.h>

namespace {

using classroom::ServerError;
using classroom::ServerParams;

struct UriCase {
    const char* uri;
    const char* sslmode;  // what the connection asks for ("" for libpq's default)
};

TEST(ServerParams, RemoteHostsGetTlsLocalOnesDoNot) {
    const UriCase cases[] = {
        {"postgresql://teacher@db.school.example/aoshu", "require"},
        {"postgresql://db.school.example/aoshu?sslmode=disable", "require"},
        {"postgresql://db.school.example/aoshu?sslmode=prefer", "require"},
        {"postgresql://db.school.example/aoshu?sslmode=verify-full", "verify-full"},
        {"postgresql://db.school.example/aoshu?sslmode=verify-ca", "verify-ca"},
        {"host=10.0.0.5 dbname=aoshu", "require"},
        {"postgresql://localhost,db.school.example/aoshu", "require"},
        {"postgresql://localhost/aoshu?hostaddr=10.0.0.5", "require"},
        {"postgresql://localhost/aoshu", ""},
        {"postgresql://127.0.0.1:5433/aoshu", ""},
        {"postgresql://[::1]/aoshu", ""},
        {"postgresql:///aoshu?host=/run/postgresql", ""},
        {"dbname=aoshu", ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        const classroom::ConnectParams params = ServerParams(c.uri);
        EXPECT_EQ(params.value("sslmode"), c.sslmode);
        EXPECT_EQ(params.value("connect_timeout"), std::to_string(classroom::kConnectTimeout));
        EXPECT_EQ(params.value("client_encoding"), "UTF8");
    }
    EXPECT_EQ(ServerParams("dbname=aoshu client_encoding=GBK").value("client_encoding"), "UTF8");
    EXPECT_EQ(ServerParams("postgresql://localhost/aoshu?connect_timeout=2").value("connect_timeout"), "2");
}

TEST(ServerParams, RefusesPasswordsAndUnreadableUris) {
    for (const char* uri : {"postgresql://teacher:secret@db.school.example/aoshu",
                            "host=localhost password=secret dbname=aoshu",
                            "postgresql://localhost/aoshu?password=secret"}) {
        SCOPED_TRACE(uri);
        try {
            ServerParams(uri);
            ADD_FAILURE() << "accepted";
        } catch (const ServerError& e) {
            EXPECT_NE(e.sentence().find("密码"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
    EXPECT_THROW(ServerParams("postgresql://[db/aoshu"), ServerError);
    EXPECT_THROW(ServerParams("host=localhost nonsense"), ServerError);
}

TEST(Connection, ParametersTransactionsAndErrors) {
    classroom::Connection c = classroom::OpenServer(classroom::testing::SharedServer().superuserUri());
    EXPECT_EQ(c.user(), "postgres");
    c.script("CREATE TABLE IF NOT EXISTS pg_layer (a int PRIMARY KEY, b text)");
    c.script("TRUNCATE pg_layer");
    {
        classroom::Transaction t(c);
        c.exec("INSERT INTO pg_layer VALUES ($1, $2)", {"1", "班级'; DROP TABLE pg_layer; --"});
        c.exec("INSERT INTO pg_layer VALUES ($1, $2)", {"2", std::nullopt});
        t.commit();
    }
    {
        classroom::Transaction t(c);
        c.exec("INSERT INTO pg_layer VALUES (3, 'x')");
    }  // not committed: rolled back
    const classroom::Result r = c.exec("SELECT a, b FROM pg_layer ORDER BY a");
    ASSERT_EQ(r.rows(), 2);
    EXPECT_EQ(r.text(0, 1), "班级'; DROP TABLE pg_layer; --");
    EXPECT_TRUE(r.isNull(1, 1));
    EXPECT_EQ(r.integer(1, 0), 2);
    try {
        c.exec("INSERT INTO pg_layer VALUES (1, 'again')");
        ADD_FAILURE() << "a duplicate key was taken";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.state(), "23505");
        EXPECT_NE(e.detail().find("pg_layer"), std::string::npos);
    }
}

TEST(Connection, AStoppedServerIsAnErrorAndComesBack) {
    classroom::testing::PgServer& server = classroom::testing::SharedServer();
    classroom::Connection before = classroom::OpenServer(server.superuserUri());
    server.stop();
    EXPECT_THROW(before.exec("SELECT 1"), ServerError);
    try {
        classroom::OpenServer(server.uriFor("postgres", true));
        ADD_FAILURE() << "connected to a stopped server";
    } catch (const ServerError& e) {
        EXPECT_NE(e.sentence().find("无法连接班级服务器"), std::string::npos);
    }
    server.start();
    classroom::Connection after = classroom::OpenServer(server.uriFor("postgres", true));
    EXPECT_FALSE(after.encrypted());  // 127.0.0.1 is this machine: no TLS asked
    EXPECT_EQ(after.exec("SELECT count(*) FROM pg_layer").integer(0, 0), 2);
}

}  // namespace
