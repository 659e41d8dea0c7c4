// SPDX-License-Identifier: Zlib
// Run by leftovers_test only: starts an Xvfb, a child and a scratch
// directory, as the tests that drive the program do, writes one line
// naming them, and then ends as KELVOR_LEFTOVERS_END says: "fail" (a failed
// assertion, which GTEST_BREAK_ON_FAILURE turns into a crash) or "hang"
// (until killed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "leftovers.h"
#include "xharness.h"

namespace {

TEST(Leftovers, StartsThingsAndEndsBadly) {
    TXServer Server;
    std::string Error;
    ASSERT_TRUE(StartXServer(Server, Error)) << Error;
    TChild Child;
    ASSERT_TRUE(StartChild(Child, {"sleep", "1000"}, Server.Name));
    const std::string Dir = MakeScratchDir("kelvor-leftovers-");
    std::printf("started xvfb %d display %s child %d dir %s\n", static_cast<int>(Server.Pid), Server.Name.c_str(),
                static_cast<int>(Child.Pid), Dir.c_str());
    std::fflush(stdout);
    const char* End = std::getenv("KELVOR_LEFTOVERS_END");
    if (End && std::string(End) == "hang")
        for (;;) pause();
    ASSERT_TRUE(false) << "failing on purpose, with the server, the child and the directory still there";
}

}  // namespace
