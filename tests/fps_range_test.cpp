// The frame-rate range choice on a parameter set of its own: the list parse with
// its tolerated departures and its end-of-text rule, the scan from the last
// range, the fallback to the last range, and the 19-character cut.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <camera/CameraParameters.h>

#include "preview/preview.h"
#include "sim/log_capture.h"

namespace {

// The list read under the first key is the input of setCameraFPS, and the second key holds the one
// range it writes back. The expected flattened text is built from the same two names.
constexpr char kValuesKey[] = "preview-fps-range-values";
constexpr char kRangeKey[] = "preview-fps-range";
// Only the fixed start of the line: the test appends the new rate to it, as in "... new fps 30",
// before comparing.
constexpr char kFallbackLine[] = "Dint find a fps match. new fps ";

// Rates are whole frames per second while range bounds are thousandths, so fpsBefore 15 matches
// only "15000,15000". The range text has the low bound first, but a scan line gives the high one
// first: "15000,30000" is logged as "fps hi 30000 lo 15000".
struct FpsCase {
    const char* name;
    const char* values;  // "preview-fps-range-values"
    int32_t fpsBefore;
    const char* range;  // "preview-fps-range" written, or null for none
    int32_t fpsAfter;
    std::vector<std::string> scan;  // the "fps hi %d lo %d" lines, in order
    bool fallback;                  // "Dint find a fps match. new fps %d" written
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of FpsCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const FpsCase& c, std::ostream* os) { *os << c.name; }

// Keeps log order, which the scan check depends on. rfind with position 0 can match only at the
// very start, so a text holding the prefix further in is left out.
std::vector<std::string> linesStartingWith(const sim::LogCapture& logs, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& text : logs.texts()) {
        if (text.rfind(prefix, 0) == 0) found.push_back(text);
    }
    return found;
}

// Runs the choice on a set holding `values` (absent when null), with `wanted` as fps.
struct FpsRun {
    // The whole choice runs inside the constructor, so the object is ready to inspect once built.
    // The list and the wanted rate must be in place before the call. The rate is the library's
    // global, which the call may overwrite, so a test reads the result from fps and not from this
    // struct.
    explicit FpsRun(const char* values, int32_t wanted) {
        if (values != nullptr) parameters.set(kValuesKey, values);
        fps.store(wanted);
        setCameraFPS(&parameters);
    }
    // Copies the text out and turns null into nullopt, so that a range never written compares as
    // different from any written text and a failure prints without touching a null pointer.
    std::optional<std::string> range() const {
        const char* value = parameters.get(kRangeKey);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    sim::LogCapture logs;  // declared first, so it sees every line of the run
    android::CameraParameters parameters;
};

// Not built on PellexTest: the choice works on a parameter set and the global rate, so no
// simulated device is installed.
class FpsChoiceTest : public ::testing::TestWithParam<FpsCase> {};

TEST_P(FpsChoiceTest, ChoosesRangeAndRate) {
    const FpsCase& c = GetParam();
    FpsRun run(c.values, c.fpsBefore);

    // c.values must not be null here, because it is appended to a string. The list without a value
    // has its own test further down.
    EXPECT_EQ(run.logs.texts().front(), std::string("pellex::supportedFPS2 = ") + c.values);
    // The written text holds at most 19 characters. "2147483647,2147483647" has 21, so the case
    // with overlong numbers expects "2147483647,21474836": ten digits, the comma and eight digits.
    if (c.range != nullptr) {
        EXPECT_EQ(run.range(), std::optional<std::string>(c.range));
    } else {
        EXPECT_EQ(run.range(), std::nullopt);
    }
    // The new rate is the high bound divided by 1000 and cut toward zero: 29970 gives 29, and
    // -2000000000 gives -2000000.
    EXPECT_EQ(fps.load(), c.fpsAfter);
    // Comparing the full list also fixes where the scan ends. With kThree, a wanted 30 matches the
    // last range and logs one line, while 24 matches nothing and logs three.
    EXPECT_EQ(linesStartingWith(run.logs, "fps hi "), c.scan);
    const std::vector<std::string> fallback = linesStartingWith(run.logs, kFallbackLine);
    // The range and rate alone cannot tell a match from the fallback: kThree gives "30000,30000"
    // and 30 both for a wanted 30 and for a wanted 24. Only this line separates them.
    if (c.fallback) {
        EXPECT_EQ(fallback, std::vector<std::string>{kFallbackLine + std::to_string(c.fpsAfter)});
    } else {
        EXPECT_TRUE(fallback.empty());
    }
    // The only key written is the chosen range.
    android::CameraParameters expected;
    // Both sets are flattened by the same class, so key order and separators agree, and an extra
    // key or a changed list shows up as a difference.
    expected.set(kValuesKey, c.values);
    if (c.range != nullptr) expected.set(kRangeKey, c.range);
    EXPECT_EQ(std::string(run.parameters.flatten().c_str()), expected.flatten().c_str());
}

// The wanted rate decides how far the scan goes: 30 stops at the last entry, 15 is found at the
// first after passing the other two, and 24 is not found at all.
const char kThree[] = "(15000,15000),(15000,30000),(30000,30000)";

// Each case is named by its first field, so names must be unique and use only letters, digits and
// underscores. The outsized rate is picked for its wrap: 4294968 * 1000 is 4294968000, which less
// 2^32 leaves 704. A product cut to 32 bits would match "(704,704)", so the expected fallback
// shows that it is not cut.
INSTANTIATE_TEST_SUITE_P(
    CameraLists, FpsChoiceTest,
    ::testing::Values(
        FpsCase{"FixedMatchFoundAfterScanningFromTheLast",
                kThree,
                15,
                "15000,15000",
                15,
                {"fps hi 30000 lo 30000", "fps hi 30000 lo 15000", "fps hi 15000 lo 15000"},
                false},
        FpsCase{"OnlyTheLastRangeIsTheFallback",
                "(7000,30000),(30000,30000),(15000,20000)",
                0,
                "15000,20000",
                20,
                {"fps hi 20000 lo 15000", "fps hi 30000 lo 30000", "fps hi 30000 lo 7000"},
                true},
        FpsCase{"LastRangeMatchesFirst",
                kThree,
                30,
                "30000,30000",
                30,
                {"fps hi 30000 lo 30000"},
                false},
        FpsCase{"NoMatchTakesLastAndItsRate",
                kThree,
                24,
                "30000,30000",
                30,
                {"fps hi 30000 lo 30000", "fps hi 30000 lo 15000", "fps hi 15000 lo 15000"},
                true},
        FpsCase{"UnequalBoundsNeverMatch",
                "(15000,30000)",
                30,
                "15000,30000",
                30,
                {"fps hi 30000 lo 15000"},
                true},
        FpsCase{"RateCutTowardZero",
                "(29970,29970)",
                30,
                "29970,29970",
                29,
                {"fps hi 29970 lo 29970"},
                true},
        FpsCase{"BlankAfterSeparatorReadsZero",
                "(15000,15000), (30000,30000)",
                30,
                "0,30000",
                30,
                {"fps hi 30000 lo 0", "fps hi 15000 lo 15000"},
                true},
        FpsCase{"OpeningParenthesisOptional",
                "15000,30000)",
                0,
                "15000,30000",
                30,
                {"fps hi 30000 lo 15000"},
                true},
        FpsCase{"SeparatorBetweenPairsOptional",
                "(15000,30000)(30000,30000)",
                30,
                "30000,30000",
                30,
                {"fps hi 30000 lo 30000"},
                false},
        FpsCase{"BlanksInsideParenthesesAccepted",
                "( 15000 , 15000 )",
                15,
                "15000,15000",
                15,
                {"fps hi 15000 lo 15000"},
                false},
        FpsCase{"NoDigitsReadZero", "(a,b)", 5, "0,0", 0, {"fps hi 0 lo 0"}, true},
        FpsCase{"TrailingSeparatorEndsTheParse",
                "(15000,30000),",
                7,
                "15000,30000",
                30,
                {"fps hi 30000 lo 15000"},
                true},
        FpsCase{"StrayCharacterStartsThePair",
                "(15000,30000)x,(1,2)",
                7,
                "0,0",
                0,
                {"fps hi 0 lo 0", "fps hi 30000 lo 15000"},
                true},
        // The searches stop at the end of the text.
        FpsCase{"PairWithoutCommaDoesNotEnter",
                "(15000,30000),(30000",
                30,
                "15000,30000",
                30,
                {"fps hi 30000 lo 15000"},
                true},
        FpsCase{"PairWithoutCloseEntersAndEndsTheParse",
                "(15000,30000),(30000,30000",
                30,
                "30000,30000",
                30,
                {"fps hi 30000 lo 30000"},
                false},
        FpsCase{"SecondNumberMissingAtTheEndReadsZero",
                "(30000,30000),(15000,",
                30,
                "30000,30000",
                30,
                {"fps hi 0 lo 15000", "fps hi 30000 lo 30000"},
                false},
        FpsCase{"LoneParenthesisGivesNoPair", "(", 30, nullptr, 30, {}, false},
        // Read as strtol reads them on the 32-bit target, and cut to 19 characters.
        FpsCase{"OverlongNumbersReadAsTheLimit",
                "(99999999999,99999999999)",
                0,
                "2147483647,21474836",
                2147483,
                {"fps hi 2147483647 lo 2147483647"},
                true},
        FpsCase{"LongestTextCutTo19Characters",
                "(-2000000000,-2000000000)",
                0,
                "-2000000000,-200000",
                -2000000,
                {"fps hi -2000000000 lo -2000000000"},
                true},
        // A wanted rate whose thousandfold leaves 32 bits matches nothing.
        FpsCase{"OutsizedRateMatchesNothing",
                "(704,704)",
                4294968,
                "704,704",
                0,
                {"fps hi 704 lo 704"},
                true}),
    [](const ::testing::TestParamInfo<FpsCase>& info) { return std::string(info.param.name); });

// An empty value reads as null, as a missing key does.
TEST(FpsChoiceEdgeTest, MissingKeyOrEmptyValueLogsNullAndChangesNothing) {
    // Both causes read as null, yet the sets differ: an empty value keeps its key in the flattened
    // text, so each case needs its own expected text.
    const struct {
        const char* values;
        const char* flattened;
    } cases[] = {{nullptr, ""}, {"", "preview-fps-range-values="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values != nullptr ? "empty" : "missing");
        FpsRun run(c.values, 15);
        // The whole log is compared, so this one line also proves that neither a scan line nor the
        // fallback line was written.
        EXPECT_EQ(run.logs.texts(), std::vector<std::string>{"pellex::supportedFPS2 = (null)"});
        EXPECT_EQ(run.range(), std::nullopt);
        EXPECT_EQ(fps.load(), 15);
        EXPECT_STREQ(run.parameters.flatten().c_str(), c.flattened);
    }
}

// FpsRun cannot hold a range before its run, so the set is built by hand. The earlier
// "15000,30000" is itself in the list, but a wanted 30 matches the last entry and replaces it.
TEST(FpsChoiceEdgeTest, ChoiceReplacesAnEarlierRange) {
    android::CameraParameters parameters;
    parameters.set(kValuesKey, kThree);
    parameters.set(kRangeKey, "15000,30000");
    fps.store(30);
    setCameraFPS(&parameters);
    EXPECT_STREQ(parameters.get(kRangeKey), "30000,30000");
}

}  // namespace
