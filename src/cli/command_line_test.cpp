// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "fit/calibration.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

using Mode = CommandLine::Mode;

// Passes the arguments after the program name straight to ParseCommandLine, so an empty vector
// stands for a bare invocation and {"table.txt"} for one table named alone.
CommandLineParse Parse(std::vector<std::string_view> args) {
  return ParseCommandLine(args);
}

// Writes each value inside brackets, so blanks and empty texts stay visible in a failure message:
// {" 0.3", ""} prints as "[ 0.3][]", and an empty vector prints nothing at all.
template <typename T>
std::string Listed(const std::vector<T>& values) {
  std::ostringstream text;
  // Works for any type the stream can print, so the same helper shows string lists and double
  // lists alike.
  for (const T& value : values) text << '[' << value << ']';
  return text.str();
}

// Prints a present value in brackets and an absent one as the bare word none, so an optional
// holding an empty string prints "[]" and never looks like no value.
template <typename T>
std::string Optional(const std::optional<T>& value) {
  std::ostringstream text;
  if (value) text << '[' << *value << ']';
  // The stream is filled only when a value is present; an empty optional returns the literal none
  // instead of the stream's text.
  return value ? text.str() : "none";
}

// Every field, one a line, so that a difference names the field.
std::string Describe(const CommandLine& line) {
  // The mode and method enumerations are cast to int so the stream prints a plain number; booleans
  // such as selfStart and json print as 1 or 0.
  std::ostringstream text;
  // The file name is bracketed like the lists, so an empty name shows as [] rather than as nothing
  // after the label.
  text << "mode " << static_cast<int>(line.mode) << "\nfile [" << line.file << "]\nfitPaths "
       << Listed(line.fitPaths) << "\nmodelTerms ";
  // Each term prints as index=name with a trailing blank, so a term whose index is right but whose
  // copied name differs still shows as a mismatch.
  for (const TermChoice& term : line.modelTerms)
    text << term.catalogIndex << '=' << term.name << ' ';
  // The numeric options held as texts (tolerance, maxIters) print exactly as typed, while the
  // converted ones (jobs, rangeThreshold, temperatures) print through the stream's own number
  // formatting.
  text << "\nguess " << Listed(line.guess) << "\ntolerance [" << line.tolerance << "]\nmaxIters ["
       << line.maxIters << "]\nrangeThreshold " << Optional(line.rangeThreshold) << "\nreport "
       << Optional(line.report) << "\ncalibration " << Optional(line.calibration) << "\noutDir "
       << Optional(line.outDir) << "\nsummary " << Optional(line.summary) << "\njobs "
       << Optional(line.jobs) << "\nmethod " << static_cast<int>(line.method) << "\nselfStart "
       << line.selfStart << "\ncalibrationToRead [" << line.calibrationToRead << "]\nrawValues "
       << Listed(line.rawValues) << "\nreadTemperature " << Optional(line.readTemperature)
       << "\nwithTemperature " << line.withTemperature << "\ntemperatureU "
       << Optional(line.temperatureU) << "\njson " << line.json << "\nkeep ";
  // The history settings print only when keep is set; the time goes through FormatIsoUtc, so an
  // expected moment written in UTC matches one parsed from a text with an offset.
  if (line.keep) {
    text << '[' << line.keep->sensor << "] operator " << Optional(line.keep->operatorName)
         << " note " << Optional(line.keep->note) << " at "
         << (line.keep->at ? FormatIsoUtc(*line.keep->at) : "none") << " history "
         << Optional(line.keep->history);
  } else {
    // An absent keep prints only none, whereas a keep with an empty sensor and no optional parts
    // would still print its brackets and four none words, so the two never compare equal.
    text << "none";
  }
  // Ends the last field with a newline like every other, so the final line of a difference is
  // shown on its own.
  text << '\n';
  return text.str();
}

// Builds the term the parser should produce for a catalogue index, taking the name from
// CatalogName so no expectation spells a catalogue name by hand.
TermChoice Term(int index) {
  return {index, std::string(CatalogName(index))};
}

// These two indices are named because several multi-term cases below use them; other catalogue
// indices appear as bare numbers in the single cases that need them.
constexpr int kLinear = 1;    // a*x
constexpr int kConstant = 0;  // a

// A line that is accepted, and how the command line it gives differs from the
// default one.
struct AcceptedCase {
  const char* name;
  // Only the words after the program name, in the order they are given.
  std::vector<std::string_view> args;
  // Edits a default-constructed CommandLine into the expected result; a lambda that does nothing
  // states that the line parses to the default.
  std::function<void(CommandLine&)> expect;
};

// Each AcceptedCase below runs as its own test instance with the same body.
class AcceptedLineTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedLineTest, GivesTheCommandLine) {
  const AcceptedCase& c = GetParam();
  const CommandLineParse parse = Parse(c.args);
  // A refused line stops the case here and prints the parser's reason; going on would dereference
  // an empty commandLine.
  ASSERT_TRUE(parse.commandLine) << parse.error;
  // An accepted line must also leave the error empty, so a parse that returns both a command line
  // and a reason fails.
  EXPECT_TRUE(parse.error.empty());
  // Starting from the default means any field the parser sets and the case didn't expect appears
  // as a difference.
  CommandLine expected;
  c.expect(expected);
  // Comparing the descriptions needs no equality operator on CommandLine and reports the
  // difference field by field.
  EXPECT_EQ(Describe(*parse.commandLine), Describe(expected));
}

// The cases show when --fit switches the method. A fit with no --model, --guess, --tolerance or
// --max-iters gets least squares with selfStart set. Any of those four leaves method at its
// default, which is what --method simplex gives. Options such as --json, --jobs, --report,
// --out-dir, --summary, --calibration or --sensor don't change the choice.
INSTANTIATE_TEST_SUITE_P(
    ParseCommandLine, AcceptedLineTest,
    ::testing::Values(AcceptedCase{"no_arguments_open_the_window", {}, [](CommandLine&) {}},
                      AcceptedCase{"a_table_opens_in_the_window",
                                   {"table.txt"},
                                   [](CommandLine& l) { l.file = "table.txt"; }},
                      AcceptedCase{"a_lone_dash_is_a_table_name",
                                   {"-"},
                                   [](CommandLine& l) { l.file = "-"; }},
                      AcceptedCase{"help_wins_over_what_follows",
                                   {"--fit", "a.txt", "--help", "--frobnicate"},
                                   [](CommandLine& l) { l.mode = Mode::Help; }},
                      AcceptedCase{
                          "short_help", {"-h"}, [](CommandLine& l) { l.mode = Mode::Help; }},
                      AcceptedCase{
                          "version", {"--version"}, [](CommandLine& l) { l.mode = Mode::Version; }},
                      AcceptedCase{"fit_with_the_defaults",
                                   {"--fit", "p01.txt"},
                                   [](CommandLine& l) {
                                     // The table after --fit becomes both the single file and the
                                     // only fit path.
                                     l.mode = Mode::Fit;
                                     l.method = FitMethod::LeastSquares;  // the sigmoid's default
                                     l.selfStart = true;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                   }},
                      AcceptedCase{"fit_with_todays_options",
                                   {"--fit", "p01.txt", "--guess", "0.2,2.5,6.5,0.7", "--tolerance",
                                    "1e-6", "--max-iters", "500", "--report", "out.txt", "--json"},
                                   [](CommandLine& l) {
                                     // Because --guess, --tolerance and --max-iters are given,
                                     // method and selfStart stay at their defaults; the guess is
                                     // split at the commas but each number stays a text.
                                     l.mode = Mode::Fit;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                     l.guess = {"0.2", "2.5", "6.5", "0.7"};
                                     l.tolerance = "1e-6";
                                     l.maxIters = "500";
                                     l.report = "out.txt";
                                     l.json = true;
                                   }},
                      AcceptedCase{"least_squares_of_the_sigmoid_starts_by_itself",
                                   {"--fit", "p01.txt", "--method", "lm"},
                                   [](CommandLine& l) {
                                     // An explicit lm with no guess still starts by itself, so
                                     // this line gives the same command line as the bare --fit
                                     // case.
                                     l.mode = Mode::Fit;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                     l.method = FitMethod::LeastSquares;
                                     l.selfStart = true;
                                   }},
                      AcceptedCase{
                          "least_squares_from_a_given_guess",
                          {"--fit", "p01.txt", "--guess", "0.2,2.5,6.5,0.7", "--method", "lm"},
                          [](CommandLine& l) {
                            // With a guess, lm starts from it, and selfStart stays false.
                            l.mode = Mode::Fit;
                            l.file = "p01.txt";
                            l.fitPaths = {"p01.txt"};
                            l.guess = {"0.2", "2.5", "6.5", "0.7"};
                            l.method = FitMethod::LeastSquares;
                          }},
                      AcceptedCase{"the_simplex_named_is_the_default",
                                   {"--fit", "p01.txt", "--method", "simplex", "--tolerance", "0"},
                                   [](CommandLine& l) {
                                     // Naming simplex sets nothing, so the tolerance text is the
                                     // only field that differs from the default; a tolerance of 0
                                     // is accepted here and refused only when negative.
                                     l.mode = Mode::Fit;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                     l.tolerance = "0";
                                   }},
                      AcceptedCase{"options_before_fit",
                                   {"--json", "--max-iters", "20", "--fit", "p01.txt"},
                                   [](CommandLine& l) {
                                     // Options may come before --fit; --max-iters keeps the
                                     // default method here just as it does after --fit.
                                     l.mode = Mode::Fit;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                     l.maxIters = "20";
                                     l.json = true;
                                   }},
                      AcceptedCase{"several_tables_and_folders_keep_their_order",
                                   {"first.txt", "--fit", "b.txt", "c.dat", "--json", "tables/"},
                                   [](CommandLine& l) {
                                     // A table named before --fit becomes file and the first fit
                                     // path; later names follow in argument order even after
                                     // --json intervenes. A folder name such as tables/ is kept
                                     // exactly as typed.
                                     l.mode = Mode::Fit;
                                     l.method = FitMethod::LeastSquares;  // the sigmoid's default
                                     l.selfStart = true;
                                     l.file = "first.txt";
                                     l.fitPaths = {"first.txt", "b.txt", "c.dat", "tables/"};
                                     l.json = true;
                                   }},
                      AcceptedCase{"names_may_start_with_one_dash",
                                   {"--fit", "-odd.txt", "--report", "-", "--out-dir", "-out"},
                                   [](CommandLine& l) {
                                     // A value may start with one dash: '-odd.txt' is a fit path,
                                     // '-' is a report name and '-out' is a folder. The
                                     // ValuesThatAreOptions cases show that a value starting with
                                     // two dashes is refused instead.
                                     l.mode = Mode::Fit;
                                     l.method = FitMethod::LeastSquares;  // the sigmoid's default
                                     l.selfStart = true;
                                     l.file = "-odd.txt";
                                     l.fitPaths = {"-odd.txt"};
                                     l.report = "-";
                                     l.outDir = "-out";
                                   }},
                      AcceptedCase{
                          "batch_and_analysis_options",
                          {"--fit", "tables", "--jobs", "2", "--out-dir", "out", "--summary",
                           "s.csv", "--calibration", "c.json", "--range-threshold", "0.05"},
                          [](CommandLine& l) {
                            // These options are converted as they are read: jobs becomes an
                            // integer and rangeThreshold a double, while the names stay as
                            // strings; none of them changes the method choice.
                            l.mode = Mode::Fit;
                            l.method = FitMethod::LeastSquares;  // the sigmoid's default
                            l.selfStart = true;
                            l.file = "tables";
                            l.fitPaths = {"tables"};
                            l.jobs = 2;
                            l.outDir = "out";
                            l.summary = "s.csv";
                            l.calibration = "c.json";
                            l.rangeThreshold = 0.05;
                          }},
                      // The texts go on as given: the fit reads them as today.
                      AcceptedCase{"numbers_in_every_decimal_form",
                                   {"--fit", "a.txt", "--max-iters", "1e4", "--tolerance", ".5",
                                    "--jobs", "3.0", "--range-threshold", "+2E-1"},
                                   [](CommandLine& l) {
                                     // Texts kept as texts keep their spelling ('1e4', '.5');
                                     // converted options are read as numbers, so '3.0' becomes the
                                     // job count 3 and '+2E-1' becomes 0.2.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.maxIters = "1e4";
                                     l.tolerance = ".5";
                                     l.jobs = 3;
                                     l.rangeThreshold = 0.2;
                                   }},
                      AcceptedCase{"bounds_of_the_counts",
                                   {"--fit", "a.txt", "--max-iters", "429496727", "--tolerance",
                                    "0", "--jobs", "1024"},
                                   [](CommandLine& l) {
                                     // These are the upper ends of both counts; 429496728
                                     // iterations and 1025 jobs are refused in NumbersOutOfPlace.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.maxIters = "429496727";
                                     l.jobs = 1024;
                                   }},
                      AcceptedCase{"no_iterations_at_all",
                                   {"--fit", "a.txt", "--max-iters", "0"},
                                   [](CommandLine& l) {
                                     // Zero iterations is inside the range of --max-iters, whereas
                                     // --jobs starts at 1.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.maxIters = "0";
                                   }},
                      // The initial-value boxes allow blanks around a number.
                      AcceptedCase{"guesses_as_the_boxes_read_them",
                                   {"--fit", "a.txt", "--guess", " 0.3, -3.0,7,5e-1"},
                                   [](CommandLine& l) {
                                     // Blanks before a number survive in the guess texts, just as
                                     // the window's boxes accept them, while --max-iters refuses '
                                     // 5'.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.guess = {" 0.3", " -3.0", "7", "5e-1"};
                                   }},
                      AcceptedCase{"one_term_model_takes_the_first_boxes",
                                   {"--fit", "a.txt", "--model", "a/(1+Exp(b-cx))"},
                                   [](CommandLine& l) {
                                     // A single term with no --guess takes its initial values from
                                     // the front of the window's defaults. The refusal for --guess
                                     // quotes those defaults as 0.3,3.0,7.0,0.58, so this
                                     // three-parameter term gets the first three.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.modelTerms = {Term(15)};
                                     l.guess = {"0.3", "3.0", "7.0"};
                                   }},
                      AcceptedCase{"guess_before_the_model_it_fits",
                                   {"--guess", "1.5,-2", "--model", "a*x + a", "--fit", "a.txt"},
                                   [](CommandLine& l) {
                                     // --guess may come before the --model it matches; its two
                                     // values fit a*x + a, one parameter for each term.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.modelTerms = {Term(kLinear), Term(kConstant)};
                                     l.guess = {"1.5", "-2"};
                                   }},
                      AcceptedCase{"a_name_with_its_own_plus_is_one_term",
                                   {"--fit", "a.txt", "--model", "a+b*Ln(x)"},
                                   [](CommandLine& l) {
                                     // The plus inside this catalogue name doesn't split it, so
                                     // the whole text is one term; its two parameters take the
                                     // first two default values.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.modelTerms = {Term(18)};
                                     l.guess = {"0.3", "3.0"};
                                   }},
                      AcceptedCase{"sigmoid_plus_a_constant",
                                   {"--fit", "a.txt", "--model", "((a-b)/(1+Exp((x-c)/d)))+b+a",
                                    "--guess", "0.3,3.0,7.0,0.58,0.01"},
                                   [](CommandLine& l) {
                                     // The sigmoid's four parameters plus the constant's one make
                                     // five guesses; here the joining '+' has no blanks around it.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.modelTerms = {Term(kSigmoidIndex), Term(kConstant)};
                                     l.guess = {"0.3", "3.0", "7.0", "0.58", "0.01"};
                                   }},
                      AcceptedCase{"nine_parameters_at_most",
                                   {"--fit", "a.txt", "--model", "a*Sin(bx+c)^d+a*Cos(bx+c)^d+a",
                                    "--guess", "1,2,3,4,5,6,7,8,9"},
                                   [](CommandLine& l) {
                                     // Nine guesses is the most the fit takes: the constant has
                                     // one parameter, so terms 22 and 23 share the other eight.
                                     l.mode = Mode::Fit;
                                     l.file = "a.txt";
                                     l.fitPaths = {"a.txt"};
                                     l.modelTerms = {Term(22), Term(23), Term(kConstant)};
                                     l.guess = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
                                   }},
                      AcceptedCase{"read_from_standard_input",
                                   {"--read", "cal.json"},
                                   [](CommandLine& l) {
                                     // Read mode needs only the calibration name; with no raw
                                     // values on the line, the case's name says they come from
                                     // standard input.
                                     l.mode = Mode::Read;
                                     l.calibrationToRead = "cal.json";
                                   }},
                      AcceptedCase{
                          "fit_kept_in_a_sensors_history",
                          {"--sensor", "x'); DROP TABLE calibrations;--", "--fit", "p01.txt",
                           "--note", "buffers 4.01, 7.00\n\trinsed", "--operator", "Zo\xC3\xAB",
                           "--history", "postgresql://lab@db.example/kalvory"},
                          [](CommandLine& l) {
                            // Sensor, note, operator and history texts go into keep byte for byte:
                            // quotes, semicolons, dashes, a newline and a tab are all kept. The
                            // operator's name is non-ASCII UTF-8. The note may hold line breaks,
                            // although an operator's name with a control character is refused.
                            l.mode = Mode::Fit;
                            l.method = FitMethod::LeastSquares;  // the sigmoid's default
                            l.selfStart = true;
                            l.file = "p01.txt";
                            l.fitPaths = {"p01.txt"};
                            l.keep =
                                HistoryKeeping{.sensor = "x'); DROP TABLE calibrations;--",
                                               .operatorName = "Zo\xC3\xAB",
                                               .note = "buffers 4.01, 7.00\n\trinsed",
                                               .history = "postgresql://lab@db.example/kalvory"};
                          }},
                      AcceptedCase{
                          "fit_kept_as_made_at_a_given_moment",
                          {"--fit", "p01.txt", "--sensor", "S1", "--at", "2026-11-30T15:20+01:00"},
                          [](CommandLine& l) {
                            // The time is kept in UTC: the +01:00 offset is taken off, so 15:20 as
                            // typed is kept as 14:20 on the same day.
                            l.mode = Mode::Fit;
                            l.method = FitMethod::LeastSquares;  // the sigmoid's default
                            l.selfStart = true;
                            l.file = "p01.txt";
                            l.fitPaths = {"p01.txt"};
                            l.keep = HistoryKeeping{
                                .sensor = "S1",
                                .at = std::chrono::sys_days(std::chrono::year(2026) / 11 / 30) +
                                      std::chrono::hours(14) + std::chrono::minutes(20)};
                          }},
                      AcceptedCase{"a_sensor_alone_keeps_no_operator_or_note",
                                   {"--fit", "p01.txt", "--sensor", "S1", "--json"},
                                   [](CommandLine& l) {
                                     // With only --sensor, keep holds the sensor, and the
                                     // operator, note, time and history are absent rather than
                                     // empty.
                                     l.mode = Mode::Fit;
                                     l.method = FitMethod::LeastSquares;  // the sigmoid's default
                                     l.selfStart = true;
                                     l.file = "p01.txt";
                                     l.fitPaths = {"p01.txt"};
                                     l.json = true;
                                     l.keep = HistoryKeeping{.sensor = "S1"};
                                   }},
                      AcceptedCase{
                          "negative_raw_values_are_values",
                          {"-0.5", "--read", "cal.json", "--json", "1.25", "+2e-1", "-.75"},
                          [](CommandLine& l) {
                            // Once --read is on the line, a word that looks like a negative number
                            // is a raw value, even one given before --read. Without read mode,
                            // '-5' and '-0.5' are refused as unknown options. The values keep
                            // their order, and '+2e-1' becomes 0.2.
                            l.mode = Mode::Read;
                            l.calibrationToRead = "cal.json";
                            l.rawValues = {-0.5, 1.25, 0.2, -0.75};
                            l.json = true;
                          }},
                      AcceptedCase{"read_at_a_temperature_below_zero",
                                   {"--read", "cal.json", "--temperature", "-2.5",
                                    "--temperature-u", "0.2", "1.25", "-0.5"},
                                   [](CommandLine& l) {
                                     // A negative temperature after --temperature is its value,
                                     // not an option; the raw values are the words left after the
                                     // options and their values.
                                     l.mode = Mode::Read;
                                     l.calibrationToRead = "cal.json";
                                     l.readTemperature = -2.5;
                                     l.temperatureU = 0.2;
                                     l.rawValues = {1.25, -0.5};
                                   }},
                      AcceptedCase{"read_pairs_with_their_temperatures",
                                   {"--with-temperature", "--read", "cal.json", "--json"},
                                   [](CommandLine& l) {
                                     // --with-temperature may come before --read; it takes no
                                     // value, and raw values on the line would be refused.
                                     l.mode = Mode::Read;
                                     l.calibrationToRead = "cal.json";
                                     l.withTemperature = true;
                                     l.json = true;
                                   }}),
    CaseName());

// A line that is refused, with the reason printed before "Try 'kalvory
// --help'." and exit status 2.
struct RefusedCase {
  const char* name;
  std::vector<std::string_view> args;
  // The exact error text is compared in full, so any change of wording fails the matching case.
  const char* reason;
};

class RefusedLineTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLineTest, SaysWhy) {
  const RefusedCase& c = GetParam();
  const CommandLineParse parse = Parse(c.args);
  // A refused line yields no command line at all, not a partly filled one.
  EXPECT_FALSE(parse.commandLine);
  // The reason holds only the sentence; the caseless "Try ... --help" line and the exit status are
  // not part of it.
  EXPECT_EQ(parse.error, c.reason);
}

// Without --help, an unknown option is refused even after a valid fit. --tolerance and --max-iters
// conflict with --method lm whichever comes first. A time of day is checked as a real date: a day
// past the month's end is refused, not rolled over. A second table for the window is named in the
// reason.
INSTANTIATE_TEST_SUITE_P(
    TodaysRefusals, RefusedLineTest,
    ::testing::Values(
        RefusedCase{"fit_without_a_table", {"--fit"}, "--fit needs a value"},
        RefusedCase{"max_iters_without_a_value",
                    {"--fit", "a.txt", "--max-iters"},
                    "--max-iters needs a value"},
        RefusedCase{"three_guesses_for_the_sigmoid",
                    {"--fit", "a.txt", "--guess", "1,2,3"},
                    "--guess needs four values separated by commas, such as 0.3,3.0,7.0,0.58"},
        RefusedCase{
            "unknown_option", {"--fit", "a.txt", "--frobnicate"}, "unknown option --frobnicate"},
        RefusedCase{"unknown_short_option", {"-x"}, "unknown option -x"},
        RefusedCase{"a_negative_number_is_no_table", {"-5"}, "unknown option -5"},
        RefusedCase{"a_negative_number_is_no_table_to_fit",
                    {"--fit", "a.txt", "-0.5"},
                    "unknown option -0.5"},
        RefusedCase{
            "two_tables_for_the_window", {"a.txt", "b.txt"}, "only one table can be given: b.txt"},
        RefusedCase{"fit_twice", {"--fit", "a.txt", "--fit", "b.txt"}, "--fit is given twice"},
        RefusedCase{"an_unknown_method",
                    {"--fit", "a.txt", "--method", "newton"},
                    "--method needs simplex or lm, not 'newton'"},
        RefusedCase{"least_squares_with_the_search_s_tolerance",
                    {"--fit", "a.txt", "--tolerance", "1e-6", "--method", "lm"},
                    "--tolerance sets the simplex search; --method lm stops by its own tolerances"},
        RefusedCase{"least_squares_with_the_search_s_limit",
                    {"--fit", "a.txt", "--method", "lm", "--max-iters", "50"},
                    "--max-iters sets the simplex search; --method lm stops by its own tolerances"},
        RefusedCase{"method_without_a_fit", {"--method", "lm"}, "--method needs --fit FILE"},
        RefusedCase{"a_moment_without_a_sensor",
                    {"--fit", "a.txt", "--at", "2026-11-30T15:20Z"},
                    "--at needs --sensor ID"},
        RefusedCase{"a_moment_that_is_no_date",
                    {"--fit", "a.txt", "--sensor", "S1", "--at", "2026-11-31"},
                    "--at: '2026-11-31' is not a date: use ISO 8601 such as 2024-03-05T14:07:00Z, "
                    "2024-03-05T15:07+01:00 or "
                    "2024-03-05"}),
    CaseName());

// An option tied to one mode is refused when that mode is missing or the other is chosen, and the
// reason names the mode it needs. --fit and --read conflict in either order with the same message.
// Temperatures must lie from -50 to 150 degrees C, and their uncertainty from 0 to 200, the full
// width of that range. So 1e308 is refused by range, while a negative uncertainty gets the "at
// least 0" reason.
INSTANTIATE_TEST_SUITE_P(
    OptionsWithoutTheirMode, RefusedLineTest,
    ::testing::Values(
        RefusedCase{
            "json_alone", {"--json", "a.txt"}, "--json needs --fit FILE or --read CAL.json"},
        RefusedCase{
            "tolerance_without_fit", {"--tolerance", "0", "a.txt"}, "--tolerance needs --fit FILE"},
        RefusedCase{"guess_when_reading",
                    {"--read", "c.json", "--guess", "1,2,3,4"},
                    "--guess needs --fit FILE"},
        RefusedCase{
            "read_twice", {"--read", "c.json", "--read", "d.json"}, "--read is given twice"},
        RefusedCase{"fit_and_read",
                    {"--fit", "a.txt", "--read", "c.json"},
                    "--fit and --read cannot be given together"},
        RefusedCase{"read_and_fit",
                    {"--read", "c.json", "--fit", "a.txt"},
                    "--fit and --read cannot be given together"},
        RefusedCase{"temperature_when_fitting",
                    {"--fit", "a.txt", "--temperature", "20"},
                    "--temperature needs --read CAL.json"},
        RefusedCase{"pairs_when_fitting",
                    {"--fit", "a.txt", "--with-temperature"},
                    "--with-temperature needs --read CAL.json"},
        RefusedCase{"temperature_and_pairs",
                    {"--read", "c.json", "--temperature", "20", "--with-temperature"},
                    "--temperature and --with-temperature cannot be given together"},
        RefusedCase{"pairs_and_raw_values",
                    {"--read", "c.json", "--with-temperature", "1.5"},
                    "--with-temperature reads pairs of a raw value and a temperature from "
                    "standard input, not raw values given as arguments"},
        RefusedCase{"temperature_uncertainty_alone",
                    {"--read", "c.json", "--temperature-u", "0.5", "1.5"},
                    "--temperature-u needs --temperature T or --with-temperature"},
        RefusedCase{"temperature_not_a_number",
                    {"--read", "c.json", "--temperature", "nan", "1.5"},
                    "--temperature needs a number, not 'nan'"},
        RefusedCase{"negative_temperature_uncertainty",
                    {"--read", "c.json", "--temperature", "20", "--temperature-u", "-0.1"},
                    "--temperature-u needs a number of at least 0, not '-0.1'"},
        RefusedCase{"history_when_reading",
                    {"--read", "history:1", "--history", "h.sqlite", "1.5"},
                    "--history cannot be used with --read: history:N and sensor:ID name the "
                    "history of KALVORY_HISTORY, else the default file "
                    "$XDG_DATA_HOME/kalvory/history.sqlite; set KALVORY_HISTORY to read from "
                    "another"},
        // Temperatures a sample can have, and differences of them.
        RefusedCase{"temperature_below_absolute_zero",
                    {"--read", "c.json", "--temperature", "-300", "1.5"},
                    "--temperature needs a temperature from -50 to 150 \u00B0C, not '-300'"},
        RefusedCase{"an_impossible_calibration_temperature",
                    {"--fit", "t.txt", "--calibration-temperature", "-300"},
                    "--calibration-temperature needs a temperature from -50 to 150 \u00B0C, not "
                    "'-300'"},
        RefusedCase{"temperature_of_1e308",
                    {"--read", "c.json", "--temperature", "1e308", "1.5"},
                    "--temperature needs a temperature from -50 to 150 \u00B0C, not '1e308'"},
        RefusedCase{"temperature_uncertainty_beyond_any_difference",
                    {"--read", "c.json", "--temperature", "20", "--temperature-u", "1e308"},
                    "--temperature-u needs a number of \u00B0C from 0 to 200, not '1e308'"}),
    CaseName());

// A forgotten value must never turn the next option into a file name or a
// number.
INSTANTIATE_TEST_SUITE_P(
    ValuesThatAreOptions, RefusedLineTest,
    ::testing::Values(RefusedCase{"report",
                                  {"--fit", "a.txt", "--report", "--json"},
                                  "--report needs a file name, not '--json'"},
                      RefusedCase{"max_iters",
                                  {"--fit", "a.txt", "--max-iters", "--json"},
                                  "--max-iters needs a number, not '--json'"},
                      RefusedCase{"fit",
                                  {"--fit", "--json", "a.txt"},
                                  "--fit needs a file or folder name, not '--json'"},
                      RefusedCase{"guess",
                                  {"--fit", "a.txt", "--guess", "--tolerance", "0"},
                                  "--guess needs numbers separated by commas, not '--tolerance'"},
                      RefusedCase{"model",
                                  {"--fit", "a.txt", "--model", "--json"},
                                  "--model needs terms of the model catalogue, not '--json'"},
                      RefusedCase{"out_dir",
                                  {"--fit", "a.txt", "--out-dir", "--summary", "s.csv"},
                                  "--out-dir needs a folder name, not '--summary'"},
                      RefusedCase{"calibration_to_read",
                                  {"--read", "--json"},
                                  "--read needs a file name, not '--json'"},
                      RefusedCase{"a_lone_double_dash",
                                  {"--fit", "a.txt", "--summary", "--"},
                                  "--summary needs a file name, not '--'"}),
    CaseName());

// --max-iters must be a decimal whole number from 0 to 429496727: letters, blanks, a newline or an
// empty text are not numbers. '1.5', '-5' and a huge exponent are numbers out of range. The
// newline is shown as \x0A so the reason stays on one line. --tolerance refuses NaN, infinities
// and hexadecimal and needs at least 0. A value beyond double range gets "(out of range)". --guess
// names the first bad value by its position from 1: splitting '0,3;3,0;...' at commas makes value
// 2 '3;3'.
INSTANTIATE_TEST_SUITE_P(
    NumbersOutOfPlace, RefusedLineTest,
    ::testing::Values(
        RefusedCase{"max_iters_word",
                    {"--fit", "a.txt", "--max-iters", "abc"},
                    "--max-iters needs a number, not 'abc'"},
        RefusedCase{"max_iters_letter_o",
                    {"--fit", "a.txt", "--max-iters", "1O000"},
                    "--max-iters needs a number, not '1O000'"},
        RefusedCase{"max_iters_trailing_letters",
                    {"--fit", "a.txt", "--max-iters", "10abc"},
                    "--max-iters needs a number, not '10abc'"},
        RefusedCase{"max_iters_blank",
                    {"--fit", "a.txt", "--max-iters", " 5"},
                    "--max-iters needs a number, not ' 5'"},
        RefusedCase{"max_iters_newline",
                    {"--fit", "a.txt", "--max-iters", "10\n"},
                    "--max-iters needs a number, not '10\\x0A'"},
        RefusedCase{"max_iters_empty",
                    {"--fit", "a.txt", "--max-iters", ""},
                    "--max-iters needs a number, not ''"},
        RefusedCase{"max_iters_huge_exponent",
                    {"--fit", "a.txt", "--max-iters", "1e9223372036854775807"},
                    "--max-iters needs a whole number from 0 to 429496727, not "
                    "'1e9223372036854775807'"},
        RefusedCase{"max_iters_beyond_the_evaluation_limit",
                    {"--fit", "a.txt", "--max-iters", "429496728"},
                    "--max-iters needs a whole number from 0 to 429496727, not '429496728'"},
        RefusedCase{"max_iters_negative",
                    {"--fit", "a.txt", "--max-iters", "-5"},
                    "--max-iters needs a whole number from 0 to 429496727, not '-5'"},
        RefusedCase{"max_iters_fraction",
                    {"--fit", "a.txt", "--max-iters", "1.5"},
                    "--max-iters needs a whole number from 0 to 429496727, not '1.5'"},
        RefusedCase{"tolerance_nan",
                    {"--fit", "a.txt", "--tolerance", "NaN"},
                    "--tolerance needs a number, not 'NaN'"},
        RefusedCase{"tolerance_infinity",
                    {"--fit", "a.txt", "--tolerance", "-inf"},
                    "--tolerance needs a number, not '-inf'"},
        RefusedCase{"tolerance_hexadecimal",
                    {"--fit", "a.txt", "--tolerance", "0x10"},
                    "--tolerance needs a number, not '0x10'"},
        RefusedCase{"tolerance_negative",
                    {"--fit", "a.txt", "--tolerance", "-1e-6"},
                    "--tolerance needs a number of at least 0, not '-1e-6'"},
        RefusedCase{"tolerance_beyond_doubles",
                    {"--fit", "a.txt", "--tolerance", "1e400"},
                    "--tolerance needs a number, not '1e400' (out of range)"},
        RefusedCase{"range_threshold_zero",
                    {"--fit", "a.txt", "--range-threshold", "0"},
                    "--range-threshold needs a number above 0, not '0'"},
        RefusedCase{"range_threshold_word",
                    {"--fit", "a.txt", "--range-threshold", "tenth"},
                    "--range-threshold needs a number, not 'tenth'"},
        RefusedCase{"jobs_zero",
                    {"--fit", "a.txt", "--jobs", "0"},
                    "--jobs needs a whole number from 1 to 1024, not '0'"},
        RefusedCase{"jobs_fraction",
                    {"--fit", "a.txt", "--jobs", "2.5"},
                    "--jobs needs a whole number from 1 to 1024, not '2.5'"},
        RefusedCase{"jobs_too_many",
                    {"--fit", "a.txt", "--jobs", "1025"},
                    "--jobs needs a whole number from 1 to 1024, not '1025'"},
        RefusedCase{"guess_word",
                    {"--fit", "a.txt", "--guess", "0.3,abc,7,0.58"},
                    "--guess needs a number as value 2, not 'abc'"},
        RefusedCase{"guess_empty_value",
                    {"--fit", "a.txt", "--guess", "0.3,3.0,,0.58"},
                    "--guess needs a number as value 3, not ''"},
        RefusedCase{"guess_comma_separator",
                    {"--fit", "a.txt", "--guess", "0,3;3,0;7,0;0,58"},
                    "--guess needs a number as value 2, not '3;3'"},
        RefusedCase{"raw_value_word",
                    {"--read", "c.json", "1.5", "abc"},
                    "--read: value 2 \"abc\" is not a number"},
        RefusedCase{"raw_value_nan",
                    {"--read", "c.json", "nan"},
                    "--read: value 1 \"nan\" is not a number"},
        RefusedCase{"raw_value_beyond_doubles",
                    {"--read", "c.json", "-1e999"},
                    "--read: value 1 \"-1e999\" is not a number (out of range)"}),
    CaseName());

// A sensor's history keeps the calibration of a fit; every text is checked
// before anything is fitted.
INSTANTIATE_TEST_SUITE_P(
    HistoryKeeping, RefusedLineTest,
    ::testing::Values(RefusedCase{"sensor_without_a_fit",
                                  {"--sensor", "S1", "a.txt"},
                                  "--sensor needs --fit FILE"},
                      RefusedCase{"sensor_when_reading",
                                  {"--read", "c.json", "--sensor", "S1"},
                                  "--sensor needs --fit FILE"},
                      RefusedCase{"note_without_a_sensor",
                                  {"--fit", "a.txt", "--note", "new foil"},
                                  "--note needs --sensor ID"},
                      RefusedCase{"history_without_a_sensor",
                                  {"--fit", "a.txt", "--history", "h.sqlite"},
                                  "--history needs --sensor ID"},
                      RefusedCase{"empty_sensor",
                                  {"--fit", "a.txt", "--sensor", ""},
                                  "--sensor: the sensor's name is empty"},
                      RefusedCase{"sensor_with_a_trailing_blank",
                                  {"--fit", "a.txt", "--sensor", "S1 "},
                                  "--sensor: the sensor's name begins or ends with a blank"},
                      RefusedCase{"sensor_not_utf8",
                                  {"--fit", "a.txt", "--sensor",
                                   "S\xB9"
                                   "1"},
                                  "--sensor: the sensor's name is not UTF-8 text"},
                      RefusedCase{"operator_with_an_escape",
                                  {"--fit", "a.txt", "--sensor", "S1", "--operator", "ann\x1b[31m"},
                                  "--operator: the operator's name holds a control character"},
                      RefusedCase{"sensor_that_is_an_option",
                                  {"--fit", "a.txt", "--sensor", "--json"},
                                  "--sensor needs a sensor's name, not '--json'"}),
    CaseName());

// Terms are matched against catalogue names case-sensitively, and the first unknown piece is named
// even when known terms surround it. In 'a+1/(a+bx' the leading a matches the constant and the
// rest is unknown. A blank-only model gets the general reason, not the '+' one. At most four terms
// and one to nine parameters are allowed: the sine and cosine terms bring eight, and a*x^b two
// more, making ten. A model of several terms needs a --guess.
INSTANTIATE_TEST_SUITE_P(
    Models, RefusedLineTest,
    ::testing::Values(
        RefusedCase{"unknown_term",
                    {"--fit", "a.txt", "--model", "x"},
                    "--model: unknown term 'x' (see --help for the list)"},
        RefusedCase{"names_are_case_sensitive",
                    {"--fit", "a.txt", "--model", "A*x"},
                    "--model: unknown term 'A*x' (see --help for the list)"},
        RefusedCase{"unknown_term_between_known_ones",
                    {"--fit", "a.txt", "--model", "a*x + foo + a+b*Ln(x)"},
                    "--model: unknown term 'foo' (see --help for the list)"},
        RefusedCase{"unfinished_name",
                    {"--fit", "a.txt", "--model", "a+1/(a+bx"},
                    "--model: unknown term '1/(a+bx' (see --help for the list)"},
        RefusedCase{"trailing_plus",
                    {"--fit", "a.txt", "--model", "a*x+ "},
                    "--model: a '+' needs a term on each side"},
        RefusedCase{"leading_plus",
                    {"--fit", "a.txt", "--model", "+a"},
                    "--model: a '+' needs a term on each side"},
        RefusedCase{"double_plus",
                    {"--fit", "a.txt", "--model", "a*x++a"},
                    "--model: a '+' needs a term on each side"},
        RefusedCase{"empty_model",
                    {"--fit", "a.txt", "--model", " "},
                    "--model needs terms of the model catalogue, not ' '"},
        RefusedCase{"five_terms",
                    {"--fit", "a.txt", "--model", "a+a+a+a+a"},
                    "--model has 5 terms; a model has at most 4"},
        RefusedCase{"more_parameters_than_the_fit_handles",
                    {"--fit", "a.txt", "--model", "a*Sin(bx+c)^d+a*Cos(bx+c)^d+a*x^b"},
                    "--model has 10 parameters; the fit handles 1 to 9"},
        RefusedCase{"guesses_for_another_model",
                    {"--fit", "a.txt", "--model", "a*x+a", "--guess", "1,2,3"},
                    "--guess needs 2 values separated by commas, one for each parameter of the "
                    "model"},
        RefusedCase{"several_terms_without_guesses",
                    {"--fit", "a.txt", "--model", "a*x+a"},
                    "--model with more than one term needs --guess with its 2 initial values"}),
    CaseName());

// The catalogue terms that a --model text reads as, with as many initial
// values as they need; empty when it is refused.
std::vector<int> ModelTermsOf(const std::string& model, int parameterCount) {
  // Builds a guess of parameterCount ones, so 3 gives '1,1,1'; the guess always fits, and only the
  // reading of the terms decides the result.
  std::string guess = "1";
  for (int k = 1; k < parameterCount; ++k) guess += ",1";
  // The model is parsed in a fit line because --model is refused without --fit.
  const CommandLineParse parse = Parse({"--fit", "a.txt", "--model", model, "--guess", guess});
  std::vector<int> indices;
  // A refused model leaves indices empty, which never equals the one- or two-element vectors the
  // test expects.
  if (parse.commandLine) {
    for (const TermChoice& term : parse.commandLine->modelTerms) {
      indices.push_back(term.catalogIndex);
    }
  }
  return indices;
}

// Every catalogue name, alone or before or after any other, reads as itself,
// although many hold a "+" or blanks of their own.
TEST(ParseCommandLine, ReadsEveryCatalogueNameAndEveryPairOfThem) {
  // Parameter counts come from a FitState set up with the sigmoid model, and each count sets how
  // many ones ModelTermsOf puts in the guess.
  FitState catalogue;
  SetUpSigmoidModel(catalogue);
  const auto count = [&](int index) { return CatalogParamCount(catalogue, index); };
  // Every ordered pair is tried, a name with itself included, so a name's own '+' or blanks can
  // never split it or join it to its neighbour.
  for (int first = 0; first < kTermKindCount; ++first) {
    const std::string firstName(CatalogName(first));
    EXPECT_EQ(ModelTermsOf(firstName, count(first)), std::vector<int>{first}) << firstName;
    for (int second = 0; second < kTermKindCount; ++second) {
      const std::string secondName(CatalogName(second));
      const std::vector<int> both = {first, second};
      // The guess must cover both terms' parameters; otherwise the pair would be refused over its
      // guess and the test would fail for the wrong reason.
      const int parameters = count(first) + count(second);
      EXPECT_EQ(ModelTermsOf(firstName + "+" + secondName, parameters), both)
          << firstName << " + " << secondName;
      // The same pair with blanks around the '+' must read alike, since names with blanks of their
      // own sit next to the separator's blanks.
      EXPECT_EQ(ModelTermsOf(firstName + " + " + secondName, parameters), both)
          << firstName << " + " << secondName;
    }
  }
}

// The largest --max-iters is the largest count whose evaluation limit the fit
// holds without clamping it.
TEST(ParseCommandLine, LargestIterationCountIsTheFitsLimit) {
  // At the largest accepted count, the limit is exactly count times evaluations per iteration.
  // With one more, the result falls below that product, so the option's bound ends where
  // EvaluationLimit starts to clamp. The products are formed in int64_t so they are not limited to
  // int.
  EXPECT_EQ(EvaluationLimit(std::to_string(kMaxIterationsOption)),
            int64_t{kMaxIterationsOption} * kEvaluationsPerIteration);
  EXPECT_LT(EvaluationLimit(std::to_string(kMaxIterationsOption + 1)),
            int64_t{kMaxIterationsOption + 1} * kEvaluationsPerIteration);
}

// An accepted number text means to the fit's leading-number reading what it
// says: the whole text is read, not a leading part of it.
TEST(ParseCommandLine, AcceptedNumberTextsReadWhole) {
  // Each expected double is what the whole text means: '5.' checks a trailing point and '00012'
  // leading zeros. '-0' compares equal to 0.0, since negative zero equals zero.
  const std::vector<std::pair<std::string_view, double>> texts = {
      {"1e4", 1e4}, {".5", 0.5}, {"5.", 5.0}, {"+1E-6", 1e-6}, {"-0", 0.0}, {"00012", 12.0}};
  for (const auto& [text, value] : texts) {
    const CommandLineParse parse = Parse({"--fit", "a.txt", "--tolerance", text});
    // ASSERT ends the test on a refusal, which would otherwise dereference an empty commandLine.
    ASSERT_TRUE(parse.commandLine) << text << ": " << parse.error;
    EXPECT_EQ(LeadingNumber(parse.commandLine->tolerance), value) << text;
  }
}

// The help lists every option that the parser takes and every catalogue term,
// within 80 columns.
TEST(UsageText, ListsEveryOptionAndTerm) {
  const std::string usage = UsageText();
  // Options that take a placeholder ('--fit FILE', '--read CAL.json', '--temperature T') must
  // appear with it, so the usage shows what each one takes.
  for (std::string_view option : {"--fit FILE",
                                  "--read CAL.json",
                                  "--model",
                                  "--guess",
                                  "--tolerance",
                                  "--max-iters",
                                  "--range-threshold",
                                  "--report",
                                  "--calibration",
                                  "--out-dir",
                                  "--summary",
                                  "--jobs",
                                  "--method",
                                  "--temperature T",
                                  "--with-temperature",
                                  "--temperature-u",
                                  "--json",
                                  "--sensor",
                                  "--operator",
                                  "--note",
                                  "--history",
                                  "--help",
                                  "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Each catalogue name is looked for inside single quotes, so a name found only inside a longer
  // name doesn't count as listed.
  for (int index = 0; index < kTermKindCount; ++index) {
    EXPECT_NE(usage.find("'" + std::string(CatalogName(index)) + "'"), std::string::npos) << index;
  }
  std::istringstream lines(usage);
  // size() counts bytes, so a character outside ASCII uses more than one of the 80 columns here.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << line;
}

// The commands that read a calibration say that it may come from the history.
TEST(UsageText, SaysACalibrationMayComeFromTheHistory) {
  const std::string usage = UsageText();
  // Each pair is a command in the usage and the option listed after it; the text between them must
  // hold the sentence about history:N or sensor:ID.
  for (const auto& [command, next] : {std::pair{"kalvory --read CAL.json", "--temperature T"},
                                      std::pair{"kalvory --convert CAL.json LOG", "--out OUT"}}) {
    const size_t start = usage.find(command);
    // If the command is missing, start is npos and this search also gives npos, so the ASSERT
    // below catches a missing command as well as a missing next option.
    const size_t end = usage.find(next, start);
    ASSERT_NE(end, std::string::npos) << command;
    EXPECT_NE(usage.substr(start, end - start).find("CAL.json may be history:N or sensor:ID"),
              std::string::npos)
        << command;
  }
}

// An entry's --at is checked against the clock on every way into the
// history, as `kalvory history add` checks it: a year typed 2052 for 2024
// would make the entry the sensor's latest for ever.
TEST(ParseCommandLine, AnEntryTimeAheadOfTheClockIsRefusedOnEveryWayIn) {
  // A fixed clock for the parse, so the refusal doesn't depend on when the test runs.
  const UtcTime now =
      std::chrono::sys_days(std::chrono::year(2024) / 4 / 30) + std::chrono::hours(8);
  // The reason quotes the text as typed, its UTC form and then the clock; it is searched for
  // rather than compared whole.
  const std::string said =
      "--at: '2052-04-30T08:00Z' (2052-04-30T08:00:00Z) is more than a day ahead of the clock "
      "(2024-04-30T08:00:00Z)";
  // The fit, temperature-fit and recalibration lines each reach the history through --sensor and
  // --at; --at is the last argument in each, and each must refuse the same future time.
  const std::vector<std::vector<std::string_view>> commands = {
      {"--fit", "t.txt", "--sensor", "S1", "--at", "2052-04-30T08:00Z"},
      {"--fit-temperature", "t.csv", "--sensor", "S1", "--at", "2052-04-30T08:00Z"},
      {"--recalibrate", "b.json", "buf.txt", "--mode", "gain", "--sensor", "S1", "--at",
       "2052-04-30T08:00Z"},
  };
  for (const auto& args : commands) {
    // This overload takes the clock as its third argument, with the second left empty; Parse above
    // passes no clock.
    const CommandLineParse parse = ParseCommandLine(args, {}, now);
    EXPECT_FALSE(parse.commandLine) << args.front();
    // The reason may carry more text around the quoted sentence; only its presence is required.
    EXPECT_NE(parse.error.find(said), std::string::npos) << args.front() << ": " << parse.error;
    // A day ahead is still taken: a clock a little slow is no typing slip.
    std::vector<std::string_view> soon = args;
    // Replaces the --at value with a time 23 hours 59 minutes after the fixed clock, one minute
    // short of the limit.
    soon.back() = "2024-05-01T07:59Z";
    // The same line with the nearer time must be accepted on each way in.
    EXPECT_TRUE(ParseCommandLine(soon, {}, now).commandLine) << args.front();
  }
}

}  // namespace
}  // namespace kalvory
