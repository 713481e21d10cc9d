// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/certificate_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using std::chrono::microseconds;

// The fixed moment: AddToHistory records entries at it, and Certificate issues at it plus an
// offset.
const UtcTime kNow = UtcTime(std::chrono::seconds(1'797'566'292));

// Exactly the three members a profile needs. A profile with only "name" is refused in
// RefusalsWriteNothing.
constexpr std::string_view kLab =
    R"({"name": "Harbour Lab", "address": "1 Quay Road", "accreditation": "no. 4711"})";

struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Each test gets its own temporary folder, holding a lab profile and a sigmoid calibration file.
// history_ is only a path; AddToHistory is what puts entries there.
class CertificateCommand : public ::testing::Test {
 protected:
  CertificateCommand()
      : lab_(folder_.File("lab.json", kLab)),
        calibration_(folder_.File(
            "cal.json", testing::SigmoidCalibrationFile({0.3, 2.1, 6.3, 0.5},
                                                        SigmoidValues{0.004, 0.003, 0.007, 0.006},
                                                        "cal"))),
        history_(folder_.Path("history.sqlite")) {}

  // XDG_CONFIG_HOME points at the folder's "config", so a default profile exists only where a test
  // makes one. The drawing records each certificate in drawn_ and returns "%PDF-1.4 " plus its
  // number, so a written PDF can be matched to the certificate drawn.
  CommandRun Certificate(std::vector<std::string> args, microseconds at = microseconds(0)) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    CertificateEnvironment environment{
        .history = {.history = history_},
        .xdgConfigHome = folder_.Path("config"),
        .issued = std::chrono::sys_time<microseconds>(kNow.time_since_epoch()) + at,
        .drawPdf = [this](const kalvory::Certificate& certificate) {
          drawn_.push_back(certificate);
          return CertificatePdf{"%PDF-1.4 " + certificate.number, {}};
        }};
    const int status = RunCertificate(views, environment, out, err);
    return {status, out.str(), err.str()};
  }

  // Adds calibration_ under `sensor` with operator "O. Perator", recorded at kNow.
  void AddToHistory(const std::string& sensor) {
    std::ostringstream out, err;
    const std::vector<std::string_view> args = {"add",      calibration_, "--sensor",
                                                sensor,     "--operator", "O. Perator",
                                                "--history", history_};
    ASSERT_EQ(RunHistory(args, {}, kNow, {}, out, err), kExitDone) << err.str();
  }

  // The sorted names at the folder's top level. Comparing them before and after a run shows
  // whether a run wrote anything there.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder folder_;
  std::string lab_;
  std::string calibration_;
  std::string history_;
  std::vector<kalvory::Certificate> drawn_;
};

TEST_F(CertificateCommand, WritesThePdfAndItsTwin) {
  const std::string pdf = folder_.Path("cert.pdf");
  const std::string data = folder_.Path("cert.json");
  const CommandRun run = Certificate({calibration_, "--out", pdf, "--lab", lab_, "--data", data,
                               "--approver", "A. Approver", "--customer", "Ocean Survey"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(run.out, "Certificate " + drawn_[0].number + " written to " + pdf + ".\n");
  EXPECT_EQ(testing::ReadBytes(pdf), "%PDF-1.4 " + drawn_[0].number);
  const nlohmann::json twin = nlohmann::json::parse(testing::ReadBytes(data));
  EXPECT_EQ(twin["number"], drawn_[0].number);
  EXPECT_EQ(twin["customer"], "Ocean Survey");
  EXPECT_EQ(twin["approver"], "A. Approver");
  EXPECT_EQ(twin["lab"]["name"], "Harbour Lab");

  // Another certificate of the same calibration has a number of its own.
  ASSERT_EQ(Certificate({calibration_, "--out", pdf, "--lab", lab_}, microseconds(1)).status,
            kExitDone);
  EXPECT_NE(drawn_[1].number, drawn_[0].number);
}

// The lab profile by default from the configuration folder.
TEST_F(CertificateCommand, FindsTheLabProfileInTheConfigurationFolder) {
  // Made only here, so the run finds the profile by its default path alone.
  std::filesystem::create_directories(folder_.Root() / "config" / "kalvory");
  folder_.File("config/kalvory/lab.json", kLab);
  const CommandRun run = Certificate({calibration_, "--out", folder_.Path("cert.pdf")});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(drawn_.at(0).lab.accreditation, "no. 4711");
}

// A default profile that is there but cannot be read is not called missing.
TEST_F(CertificateCommand, SaysWhyTheDefaultProfileCannotBeRead) {
  // A folder where the default profile should be: it exists but cannot be read as a file.
  std::filesystem::create_directories(folder_.Root() / "config" / "kalvory" / "lab.json");
  const CommandRun run = Certificate({calibration_, "--out", folder_.Path("c.pdf")});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_NE(run.err.find("cannot read the lab profile \"" + folder_.Path("config") +
                         "/kalvory/lab.json\""),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(drawn_.empty());
}

// A logo named relative to the profile is found beside it; an output over
// it is refused as over any input.
TEST_F(CertificateCommand, FindsTheLogoBesideTheProfile) {
  std::filesystem::create_directories(folder_.Root() / "lab");
  // A logo named relative to the profile, which sits in a subfolder, so resolving from the working
  // folder would miss it.
  const std::string lab = folder_.File(
      "lab/lab.json", R"({"name": "n", "address": "a", "accreditation": "c", "logo": "logo.png"})");
  folder_.File("lab/logo.png", "an image");
  const CommandRun drawn = Certificate({calibration_, "--out", folder_.Path("c.pdf"), "--lab", lab});
  ASSERT_EQ(drawn.status, kExitDone) << drawn.err;
  EXPECT_EQ(drawn_.at(0).lab.logo, folder_.Path("lab/logo.png"));
  // --out names the resolved logo path, so the run is refused with the logo's words.
  const CommandRun over =
      Certificate({calibration_, "--out", folder_.Path("lab/logo.png"), "--lab", lab});
  EXPECT_EQ(over.status, kExitRefused);
  EXPECT_NE(over.err.find("the lab's logo"), std::string::npos) << over.err;
}

// Every refusal comes before anything is drawn or written.
TEST_F(CertificateCommand, RefusalsWriteNothing) {
  const std::string pdf = folder_.Path("cert.pdf");
  // Lacks "address" and "accreditation"; the refusal names "address".
  const std::string bad = folder_.File("bad-lab.json", R"({"name": "x"})");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{calibration_, "--out", pdf}, "there is no lab profile: a certificate names the laboratory"},
      {{calibration_, "--out", pdf, "--lab", folder_.Path("none.json")},
       "cannot read the lab profile"},
      {{calibration_, "--out", pdf, "--lab", bad}, "has no \"address\""},
      {{calibration_, "--out", calibration_, "--lab", lab_}, "--out"},
      {{calibration_, "--out", pdf, "--lab", lab_, "--data", lab_}, "--data"},
      {{calibration_, "--out", pdf, "--lab", lab_, "--data", pdf}, "name the same file"},
      {{"history:7", "--out", pdf, "--lab", lab_}, "there is no entry 7"},
      {{"history:x", "--out", pdf, "--lab", lab_}, "an entry is named by its number"},
      {{"sensor:none", "--out", pdf, "--lab", lab_}, "no active calibration of the sensor"},
      {{folder_.Path("missing.json"), "--out", pdf, "--lab", lab_},
       "Cannot read the calibration file"},
      {{lab_, "--out", pdf, "--lab", folder_.File("lab2.json", kLab)}, lab_},
      {{calibration_, "--lab", lab_}, "needs --out"},
      {{"--out", pdf, "--lab", lab_}, "needs a calibration"},
  };
  // One entry for foil-1, so history:7 names no entry and sensor:none no active calibration.
  AddToHistory("foil-1");
  const std::vector<std::string> before = Files();
  for (const auto& c : cases) {
    const CommandRun run = Certificate(c.args);
    EXPECT_EQ(run.status, kExitRefused) << c.args[0] << " " << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // The folder is unchanged after each refusal, the history file included.
    EXPECT_EQ(Files(), before) << run.err;
  }
  EXPECT_TRUE(drawn_.empty());
}

TEST_F(CertificateCommand, DrawingThatFailsWritesNothing) {
  const std::string pdf = folder_.Path("cert.pdf");
  const std::vector<std::string> before = Files();
  std::vector<std::string> args = {calibration_, "--out", pdf, "--lab", lab_, "--data",
                                   folder_.Path("cert.json")};
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  // Run directly with an environment whose drawing always fails. No configuration folder is needed
  // because --lab is given.
  const int status = RunCertificate(
      views,
      {.issued = {}, .drawPdf = [](const kalvory::Certificate&) {
         return CertificatePdf{std::nullopt, "no fonts"};
       }},
      out, err);
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(err.str(), "kalvory: cannot draw the certificate: no fonts\n");
  // Neither cert.json nor cert.pdf exists afterwards.
  EXPECT_EQ(Files(), before);
}

// A calibration named from the history brings its sensor, operator and the
// next due date.
TEST_F(CertificateCommand, TakesTheEntryFromTheHistory) {
  AddToHistory("foil-1");
  // Both ways of naming the history entry must bring the same facts.
  for (const char* name : {"history:1", "sensor:foil-1"}) {
    const CommandRun run = Certificate({name, "--out", folder_.Path("cert.pdf"), "--lab", lab_});
    ASSERT_EQ(run.status, kExitDone) << run.err;
    const kalvory::Certificate& c = drawn_.back();
    EXPECT_EQ(c.sensor, "foil-1");
    EXPECT_EQ(c.operatorName, "O. Perator");
    ASSERT_TRUE(c.nextDue);
    // The due date the history gives for an entry made at kNow.
    EXPECT_EQ(c.nextDue->at, kNow + std::chrono::days(30));
  }
}

}  // namespace
}  // namespace kalvory
