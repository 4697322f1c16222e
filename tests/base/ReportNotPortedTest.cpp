#include "base/ReportNotPorted.h"

#include <gtest/gtest.h>

void ReportFromOtherFile(const std::string& text);

TEST(ReportNotPortedTest, OncePerTextInEachSourceFile) {
  testing::internal::CaptureStderr();
  ReportNotPorted("path A");
  ReportNotPorted("path A");
  ReportNotPorted("path B");
  ReportFromOtherFile("path A");
  ReportFromOtherFile("path A");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "NOT PORTED reached: path A\n"
            "NOT PORTED reached: path B\n"
            "NOT PORTED reached: path A\n");
}
