// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/confidence_band.h"
#include "certificate/lab_profile.h"
#include "history/entry.h"

namespace kalvory {

// What a calibration certificate says: the facts of one calibration as a lab
// hands them to its customer (the items ISO/IEC 17025 asks of a calibration
// certificate), from the calibration file and what else is known of it. No
// layout here: the PDF (a module with Qt) and the JSON twin both draw on it.

// The next calibration's due date, and how it was set.
struct NextDue {
  UtcTime at;
  std::string how;  // "pH0 drifts 0.001 pH a day: it will have moved by 0.05 pH" ...
};

// What the certificate is made from.
struct CertificateRequest {
  std::string_view calibrationText;  // the calibration file, byte for byte
  // The history's entry, when the calibration was named from the history:
  // the sensor, the operator and the moment.
  std::optional<Entry> entry;
  // A recalibration's base calibration file, when at hand: its parameters
  // and its readings of the buffers are the results before adjustment.
  std::optional<std::string> baseText;
  std::optional<NextDue> nextDue;
  LabProfile lab;
  std::optional<std::string> approver;
  std::optional<std::string> customer;
  // The moment of issue, to the microsecond: with the content hash it makes
  // the certificate's number, so that two certificates of one calibration
  // differ.
  std::chrono::sys_time<std::chrono::microseconds> issued;
};

// One parameter with its expanded uncertainty (k = 2); for a calibration
// over temperatures also its change per degree.
struct CertificateParameter {
  std::string name;  // "pH0"
  std::string unit;  // "pH", "" for a raw value's parameter (the sensor's units)
  double value = 0.0;
  std::optional<double> expanded;  // U = 2 u
  std::optional<double> perDegree;
  std::optional<double> perDegreeExpanded;
};

// A buffer (or table point) read back with the calibration.
struct ReadBack {
  double ph = 0.0;  // the reference value
  double raw = 0.0;
  std::optional<double> temperature;  // °C, for a table over temperatures
  std::optional<double> phRead;       // none when no pH gives the raw value
  std::optional<double> u95;
  std::string buffer;  // the buffer's name, empty for a typed pH
};

// One line of the uncertainty budget in the GUM's layout.
struct BudgetLine {
  std::string source;
  char type = 'A';           // 'A' statistical, 'B' otherwise
  double value = 0.0;        // the standard uncertainty of the source, in its unit
  std::string unit;          // of value: "pH", "°C", "raw"
  double sensitivity = 0.0;  // pH per unit of value
  double contribution = 0.0; // |sensitivity| × value, pH
};

// The budget of one reading in the middle of the usable range.
struct UncertaintyBudget {
  double ph = 0.0;
  bool inUsableRange = true;  // the middle of the usable range; else of the table's pH range
  double raw = 0.0;
  std::optional<double> temperature;  // °C: the reference temperature of one over temperatures
  std::vector<BudgetLine> lines;
  double combined = 0.0;  // root sum of squares of the contributions, pH
  double k = 2.0;
  double expanded = 0.0;  // k × combined
};

// The results of a recalibration before or after adjustment.
struct AdjustmentState {
  std::vector<CertificateParameter> parameters;
  std::vector<ReadBack> buffers;  // the buffers of the recalibration read with those parameters
};

// A named buffer the pH values come from.
struct TraceabilitySource {
  std::string buffer;    // "tris"
  std::string equation;  // "m18"
  std::string source;    // the table or equation with its year
  double u = 0.0;        // its pH's standard uncertainty
  std::optional<double> salinity;
};

struct Warning {
  std::string code;
  std::string message;
};

struct CertificatePoint {
  double ph = 0.0;
  double raw = 0.0;
};

struct Certificate {
  std::string number;  // one token: "KC-<12 hex of the file's hash>-<UTC moment>"
  LabProfile lab;
  std::optional<std::string> customer;
  std::string sensor;       // the sensor's ID; "not named" without the history
  std::string sensorKind;   // "optical pH sensor" ...
  std::string condition;    // the item's condition as the calibration shows it
  std::string kind;         // "full", "temperature", "recalibration"
  std::string calibrated;   // the calibration's moment as its file or entry gives it
  std::string issuedText;   // "2026-12-18 03:58 UTC"
  std::string method;       // the method in words
  std::string model;        // the model's equation
  int points = 0;
  std::vector<CertificateParameter> parameters;
  std::optional<double> referenceTemperature;  // °C, for a calibration over temperatures
  std::vector<ReadBack> readBack;
  std::optional<double> usableFrom, usableTo, usableThreshold;
  std::optional<double> residualSd;
  std::vector<Warning> warnings;
  std::optional<UncertaintyBudget> budget;
  std::string temperatureText;  // the calibration temperature or range, in words
  std::optional<double> salinity;
  std::vector<TraceabilitySource> traceability;  // empty: pH values as entered by the operator
  std::optional<AdjustmentState> before;  // a recalibration's base, when at hand
  std::optional<AdjustmentState> after;   // a recalibration's new calibration
  std::string baseHash;                   // a recalibration's base, by content hash
  std::string adjustment;                 // a recalibration's mode in words
  std::optional<NextDue> nextDue;
  std::optional<std::string> nextDueText;
  std::string operatorName;  // "not recorded" without one
  std::optional<std::string> approver;
  std::string contentHash;  // of the calibration file
  // The curve (at the reference temperature for one over temperatures) with
  // its 95 % band over the table's pH range and a tenth on either side, and
  // the points.
  std::vector<BandPoint> curve;
  std::vector<CertificatePoint> chartPoints;
};

// The next calibration's due date of a sensor from its entries in the history
// (AnalyseDrift with its default options at `now`), with how it was set: by
// pH0's drift or by the longest interval. None without an active entry.
std::optional<NextDue> NextDueFromHistory(std::span<const Entry> entries, UtcTime now);

// Thrown when the calibration cannot be certified; what() is a sentence.
class CertificateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The certificate of the request. Throws CertificateError for a calibration
// file that cannot be read (CalibrationFileError's message) or a base that
// is not a calibration file.
Certificate MakeCertificate(const CertificateRequest& request);

// The number: "KC-" the first 12 hexadecimal digits of the content hash, "-"
// and the issue moment in UTC to the microsecond ("20261218T035812123456Z").
std::string CertificateNumber(std::string_view contentHash,
                              std::chrono::sys_time<std::chrono::microseconds> issued);

// The certificate as a document of blocks, in reading order: what the PDF
// sets and what a test reads. Every text of the certificate is made here.
struct CertificateBlock {
  enum class Kind { Title, Heading, Line, Table, Chart, End };
  Kind kind = Kind::Line;
  std::string text;                              // Title, Heading, Line, End
  std::vector<std::string> header;               // Table
  std::vector<std::vector<std::string>> rows;    // Table
};
std::vector<CertificateBlock> CertificateDocument(const Certificate& certificate);

// The document's text, one block a line (a table's cells apart by " | "), as
// a plain-text rendering of the certificate.
std::string CertificatePlainText(const Certificate& certificate);

}  // namespace kalvory
