// SPDX-License-Identifier: Zlib
// A GoogleTest program under CTest, as kelvor_add_ctest registers it: a
// skip is reported as a skip, never as a pass, and never hides a failure
// beside it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "leftovers.h"

namespace {

struct TCase {
    const char* Name;
    const char* Filter;
    const char* Status;  // as CTest reports it: Passed, Skipped or Failed
};

const TCase Cases[] = {
    {"passes", "Fixture.Passes", "Passed"},
    {"skips", "Fixture.Skips", "Skipped"},
    {"skips_among_passes", "Fixture.Passes:Fixture.Skips:Fixture.DISABLED_Off", "Skipped"},
    {"skips_and_fails", "Fixture.Skips:Fixture.Fails", "Failed"},
};

std::string Shell(const std::string& Command) {
    std::string Out;
    FILE* P = popen((Command + " 2>&1").c_str(), "r");
    if (!P) return Out;
    char Buf[4096];
    size_t N;
    while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
    pclose(P);
    return Out;
}

// CTest's line for the test Name: "N/M Test #K: Name ....   Passed  0.01 sec".
std::string StatusOf(const std::string& Out, const std::string& Name) {
    const size_t At = Out.find(": " + Name + " ");
    if (At == std::string::npos) return "missing";
    const std::string Line = Out.substr(At, Out.find('\n', At) - At);
    if (Line.find("***Skipped") != std::string::npos) return "Skipped";
    if (Line.find(" Passed ") != std::string::npos) return "Passed";
    return "Failed";
}

TEST(SkipReport, CTestReportsSkipsAsSkipsAndFailuresAsFailures) {
    const std::string Dir = MakeScratchDir("kelvor-skip-report-");

    std::ofstream Project(Dir + "/CMakeLists.txt");
    Project << "cmake_minimum_required(VERSION 3.16)\nproject(skip_report NONE)\nenable_testing()\n"
            << "include(\"" KELVOR_TESTING_CMAKE "\")\n";
    for (const TCase& C : Cases)
        Project << "kelvor_add_ctest(" << C.Name << " \"" KELVOR_SKIP_FIXTURE "\" \"--gtest_filter=" << C.Filter
                << "\")\n";
    Project.close();

    const std::string Configure =
        Shell("\"" KELVOR_CMAKE "\" -S \"" + Dir + "\" -B \"" + Dir + "/build\" > /dev/null && echo configured");
    ASSERT_NE(Configure.find("configured"), std::string::npos) << Configure;
    const std::string Out = Shell("\"" KELVOR_CTEST "\" --test-dir \"" + Dir + "/build\"");
    for (const TCase& C : Cases) EXPECT_EQ(StatusOf(Out, C.Name), C.Status) << C.Name << "\n" << Out;

    RemoveScratchDir(Dir);
}

}  // namespace
