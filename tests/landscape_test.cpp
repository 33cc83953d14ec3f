/*
 * Records the whole show once and compares it with known results, from coarse to exact: the
 * opening steps, the first banners, the totals and finally every byte. The recorder starts a new
 * step at each wait, so a step is the list of texts written between two waits. All tests read the
 * same recording through show() and none changes it.
 */
#include "landscape.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Step = std::vector<std::string>; // what one step wrote, in order

// Runs the whole show with a recorder in place of standard output and the clock.
struct RecordedShow {
    // One step is open from the start, because the show writes before it first waits.
    std::vector<Step> steps{Step{}};
    bool ended_with_wait = false;

    RecordedShow() {
        landscape::draw(
            [this](std::string_view text) {
                steps.back().emplace_back(text);
                ended_with_wait = false;
            },
            [this] {
                steps.emplace_back();
                ended_with_wait = true;
            });
        steps.pop_back(); // opened by the last wait
    }

    std::string bytes() const {
        std::string all;
        for (const auto& step : steps)
            for (const auto& text : step)
                all += text;
        return all;
    }
};

// The show is run at the first call and kept for the later ones.
const RecordedShow& show() {
    static const RecordedShow recorded;
    return recorded;
}

const std::string piece0 = "/\\", piece1 = "__/=\\_", piece2 = "___";
const std::string first_banner = "   PERO QUE PEDAZO DE LANDSCAPE   ";
const std::string second_banner = "  HUELEMELO   ";

} // namespace

TEST(Landscape, FirstTwelveSteps) {
    const std::vector<Step> expected = {
        {piece2}, {piece1}, {piece0}, {second_banner, piece2}, {piece1}, {piece2},
        {piece0}, {piece0}, {piece1}, {second_banner, piece2}, {piece2}, {piece0},
    };
    ASSERT_GE(show().steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(show().steps[i], expected[i]) << "step " << i;
}

TEST(Landscape, FirstBannersAppearAtTheirFirstWinningSteps) {
    const struct {
        std::string banner;
        std::size_t first_step;
        Step written_then;
    } cases[] = {
        {first_banner, 28, {first_banner, piece0}},
        {second_banner, 3, {second_banner, piece2}},
    };
    for (const auto& c : cases) {
        std::size_t step = 0;
        // A banner comes before the piece in its step, so the first text is enough to find it. If
        // it never comes, step ends at the size, and at() below throws instead of reading past the
        // end.
        while (step < show().steps.size() && show().steps[step].front() != c.banner)
            ++step;
        EXPECT_EQ(step, c.first_step) << c.banner;
        EXPECT_EQ(show().steps.at(step), c.written_then);
    }
}

TEST(Landscape, WholeRunCounts) {
    std::map<std::string, int> written;
    int both_banners = 0;
    for (const auto& step : show().steps) {
        for (const auto& text : step)
            ++written[text];
        // A step has one piece and at most two banners, so three texts mean that both were
        // written.
        both_banners += step.size() == 3;
    }
    EXPECT_EQ(show().steps.size(), 3000u);
    EXPECT_TRUE(show().ended_with_wait) << "the last step must wait too";
    // The three pieces add up to 3000, one for each step.
    EXPECT_EQ(written[piece0], 1007);
    EXPECT_EQ(written[piece1], 984);
    EXPECT_EQ(written[piece2], 1009);
    EXPECT_EQ(written[first_banner], 300);
    EXPECT_EQ(written[second_banner], 618);
    EXPECT_EQ(both_banners, 58);
    // Looking up a missing text adds it to the map, so the five lookups above are counted here in
    // any case, and a sixth entry is a stray text.
    EXPECT_EQ(written.size(), 5u) << "nothing but the five strings";
}

TEST(Landscape, WholeRunBytes) {
    const std::string bytes = show().bytes();
    // The counts above give the same size: 1007 * 2 + 984 * 6 + 1009 * 3 for the pieces, plus 300
    // * 34 + 618 * 14 for the banners.
    EXPECT_EQ(bytes.size(), 29'797u);
    EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos);

    std::ifstream expected_file(EXPECTED_SHOW, std::ios::binary);
    // A file that cannot be opened reads as empty, so the comparison fails rather than passing
    // unnoticed.
    const std::string expected{std::istreambuf_iterator<char>(expected_file), {}};
    EXPECT_EQ(bytes, expected) << "differs from " << EXPECTED_SHOW;
}
