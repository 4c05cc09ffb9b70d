#include "common/errors.h"
#include "observations/database_target.h"

#include <gtest/gtest.h>

TEST(DatabaseTarget, APasswordIsNeverRepeatedWhateverElseIsWrong)
{
    const char *uris[] = {
        "postgresql://ada:S3cr3tPw@/pw?host=x%zz",   // a broken escape
        "postgresql://ada:S3cr3tPw@[::1/pw",         // an unclosed bracket
        "postgresql://ada:S3cr3tPw@host/db",         // well formed
        "postgresql://ada:S3c/r3tPw@host/db",        // a slash in the password
        "postgres://ada:S3cr3tPw@host:99999/db",     // a bad port
        "postgresql://ada:S3cr3tPw@host/db?frobnicate=1",
        "postgresql://:S3cr3tPw@host/db",
    };
    for (const char *uri : uris) {
        try {
            ParseDatabaseTarget(QString::fromLatin1(uri));
            ADD_FAILURE() << uri << ": accepted";
        } catch (const VellumError &e) {
            EXPECT_FALSE(e.message().contains("S3cr3tPw") || e.message().contains("r3tPw")) << e.what();
        }
        EXPECT_FALSE(RedactedTargetText(QString::fromLatin1(uri)).contains("r3tPw")) << uri;
    }
    EXPECT_EQ(RedactedTargetText("postgresql://ada:S3cr3tPw@/pw?host=x%zz"), "postgresql://ada:***@/pw?host=x%zz");
    EXPECT_EQ(RedactedTargetText("postgresql://ada@host/db?host=/run/x@y"), "postgresql://ada@host/db?host=/run/x@y");
    EXPECT_EQ(RedactedTargetText("observations/Sky:DB@x.mdb"), "observations/Sky:DB@x.mdb") << "a file path is no URI";
    EXPECT_THROW(ParseDatabaseTarget("postgresql://ada@host/db?password=S3cr3tPw"), VellumError);
}
