/*
 * Drives d3d_helper through a fake adapter source, so no graphics hardware is needed. create must
 * fail with win32_object_failed and exactly one error line when the source is null or reports a
 * failure. Otherwise enumerate_adapters turns each listed adapter into an adapter_info. Adapters
 * whose identifier or display can't be read, and modes that can't be read, are dropped with one
 * warning each, while later entries keep their source order. Guid text, driver-version truncation,
 * scan-line mapping and repeatable results after a move each have their own case.
 */
#include "core/src/system/d3d_helper.h"

#include "support/fake_adapter_source.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using morvek::core::adapter_guid;
using morvek::core::adapter_mode;
using morvek::core::d3d_helper;
using morvek::test::fake_adapter;
using morvek::test::fake_adapter_source;
using morvek::test::fake_mode;
using morvek::test::make_fake_adapter;
using captured_log = morvek::test::log_capture;

// EXPECT rather than ASSERT because gtest's fatal assertions need a void function; a failed create
// yields an empty list, so the caller's size checks fail as well.
std::vector<d3d_helper::adapter_info> enumerate(std::vector<fake_adapter> adapters)
{
    auto helper = d3d_helper::create(std::make_unique<fake_adapter_source>(std::move(adapters)));
    EXPECT_TRUE(helper.has_value());
    if (!helper) return {};
    return helper->enumerate_adapters();
}

TEST(d3d_helper_create, fails_without_a_usable_source_and_logs_one_error)
{
    {
        // Each block has its own capture, so the count of one line covers only that create call.
        captured_log log;
        const auto helper = d3d_helper::create(nullptr);
        ASSERT_FALSE(helper.has_value());
        EXPECT_EQ(helper.error(), morvek::utils::error::win32_object_failed);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    {
        captured_log log;
        const auto helper = d3d_helper::create(
            std::make_unique<fake_adapter_source>(std::vector<fake_adapter>{}, -2147467259));
        ASSERT_FALSE(helper.has_value());
        EXPECT_EQ(helper.error(), morvek::utils::error::win32_object_failed);
        ASSERT_EQ(log.lines().size(), 1u);
        // The source's negative code is written in decimal, exactly as the source returned it.
        EXPECT_NE(log.lines()[0].find("E: Opening the graphics adapters returned -2147467259"),
                  std::string::npos)
            << log.lines()[0];
    }
}

TEST(d3d_helper_create, succeeds_without_adapters_and_lists_none)
{
    EXPECT_TRUE(enumerate({}).empty());
}

struct guid_row {
    const char* name;
    adapter_guid guid;
    const char* text;
};

class d3d_helper_guid : public ::testing::TestWithParam<guid_row> {};

// 36 is 32 hex digits plus four hyphens. For example, data bytes 0,1 form the fourth group 0001
// and the other six bytes follow in stored order as 000200030004.
TEST_P(d3d_helper_guid, is_36_lower_case_digits_in_groups_without_braces)
{
    const auto text = d3d_helper::guid_text(GetParam().guid);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(text.size(), 36u);
}

INSTANTIATE_TEST_SUITE_P(
    table, d3d_helper_guid,
    ::testing::Values(
        guid_row{"zero", {}, "00000000-0000-0000-0000-000000000000"},
        guid_row{"small_values_are_zero_padded",
                 {0x1, 0x2, 0x3, {0, 1, 0, 2, 0, 3, 0, 4}},
                 "00000001-0002-0003-0001-000200030004"},
        guid_row{"last_eight_bytes_in_stored_order",
                 {0xDEADBEEF, 0xABCD, 0xEF01, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
                 "deadbeef-abcd-ef01-fedc-ba9876543210"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(d3d_helper_enumerate, copies_the_identifier_and_display_fields)
{
    // Only the first guid field comes from this argument; the rest of the guid, the driver name
    // and the monitor strings come from the fake.
    auto adapter = make_fake_adapter("DISPLAY1", 0x0badf00d, {fake_mode(1920, 1080)});
    adapter.identifier->vendor_id = 0x10de;
    adapter.identifier->device_id = 0x2484;
    adapter.identifier->subsys_id = 0x14;
    adapter.identifier->whql_level = 1;
    adapter.identifier->revision = 0xa1;
    // The high half 0x001e000d is expected to be dropped, leaving 0x000e1234.
    adapter.identifier->driver_version = 0x001e'000d'000e'1234ull;
    adapter.display->device_key = "key";

    const auto adapters = enumerate({adapter});
    ASSERT_EQ(adapters.size(), 1u);
    const auto& info = adapters[0];
    EXPECT_EQ(info.guid, "0badf00d-1234-5678-0102-030405060708");
    // Unescaped, the expected name is \\.\DISPLAY1.
    EXPECT_EQ(info.device_name, "\\\\.\\DISPLAY1");
    EXPECT_EQ(info.description, "DISPLAY1 adapter");
    EXPECT_EQ(info.vendor_id, 0x10deu);
    EXPECT_EQ(info.device_id, 0x2484u);
    EXPECT_EQ(info.subsys_id, 0x14u);
    EXPECT_EQ(info.whql_level, 1u);
    EXPECT_EQ(info.driver, "fake.so");
    EXPECT_EQ(info.driver_version, 0x000e'1234ull) << "only the low 32 bits are kept";
    EXPECT_EQ(info.revision, 0xa1u);
    EXPECT_EQ(info.monitor_string, "DISPLAY1 monitor");
    EXPECT_EQ(info.monitor_name, "\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_EQ(info.monitor_id, "MONITOR#DISPLAY1");
    EXPECT_EQ(info.monitor_key, "key");
    // The fields after width and height are fake_mode's defaults; a third fake_mode argument
    // replaces the 60, as the 75 case below shows.
    EXPECT_EQ(info.modes, (std::vector<d3d_helper::display_mode>{{1920, 1080, 1, 60, 22}}));
}

TEST(d3d_helper_enumerate, leaves_out_unreadable_adapters_and_keeps_the_ones_after_them)
{
    // Warnings name an adapter by its index in the source list, not in the result, so the dropped
    // ones are #0 and #1.
    captured_log log;
    auto unreadable = make_fake_adapter("BROKEN", 1, {});
    // D3DERR_INVALIDCALL as a signed 32-bit code.
    unreadable.identifier = std::unexpected(static_cast<std::int32_t>(0x8876086c));
    // With its display reset, this adapter is dropped even though it has a mode.
    auto headless = make_fake_adapter("HEADLESS", 2, {fake_mode(800, 600)});
    headless.display.reset();
    // This adapter has no modes but a readable identifier and display, so it is kept and logs
    // nothing, which the total of two lines checks.
    auto modeless = make_fake_adapter("MODELESS", 3, {});
    const auto kept = make_fake_adapter("KEPT", 4, {fake_mode(1024, 768)});

    const auto adapters = enumerate({unreadable, headless, modeless, kept});
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].description, "MODELESS adapter");
    EXPECT_TRUE(adapters[0].modes.empty()) << "an adapter without modes is still listed";
    EXPECT_EQ(adapters[1].description, "KEPT adapter");
    // The code is printed as signed hex: 0x8876086c read as int32 is -(0x100000000 - 0x8876086c) =
    // -0x7789f794.
    EXPECT_EQ(log.count("W: Failed to obtain information about adapter #0: Error "
                                   "-0x7789f794"),
              1u);
    EXPECT_EQ(log.count("W: Failed to obtain information about the display for "
                                   "adapter #1"),
              1u);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(d3d_helper_enumerate, leaves_out_unreadable_modes_but_keeps_the_adapter)
{
    captured_log log;
    auto adapter = make_fake_adapter("DISPLAY1", 1, {fake_mode(640, 480)});
    // The failed read sits at position 1, so the warning names mode #1, and the 800x600 mode after
    // it is still listed.
    adapter.modes.emplace_back(std::unexpected(-1));
    adapter.modes.emplace_back(fake_mode(800, 600, 75));

    const auto adapters = enumerate({adapter});
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].modes, (std::vector<d3d_helper::display_mode>{
                                     {640, 480, 1, 60, 22}, {800, 600, 1, 75, 22}}))
        << "modes stay in the order the source gives them";
    EXPECT_EQ(log.count("W: Failed to obtain information for mode #1 of adapter #0: "
                                   "Error -0x1"),
              1u);
}

// reported is the ordering the source gives; listed is the value enumerate_adapters must store.
struct scan_line_row {
    const char* name;
    std::uint32_t reported;
    std::uint32_t listed;
};

class d3d_helper_scan_lines : public ::testing::TestWithParam<scan_line_row> {};

TEST_P(d3d_helper_scan_lines, keeps_progressive_and_interlaced_and_maps_the_rest_to_unknown)
{
    adapter_mode mode = fake_mode(1280, 720);
    mode.scan_line_ordering = GetParam().reported;
    const auto adapters = enumerate({make_fake_adapter("DISPLAY1", 1, {mode})});
    ASSERT_EQ(adapters.size(), 1u);
    ASSERT_EQ(adapters[0].modes.size(), 1u);
    EXPECT_EQ(adapters[0].modes[0].scan_line_ordering, GetParam().listed);
}

// Only 0, 1 and 2 pass through; 3 and the largest positive int32 both become 0.
INSTANTIATE_TEST_SUITE_P(table, d3d_helper_scan_lines,
                         ::testing::Values(scan_line_row{"unknown", 0, 0},
                                           scan_line_row{"progressive", 1, 1},
                                           scan_line_row{"interlaced", 2, 2},
                                           scan_line_row{"other", 3, 0},
                                           scan_line_row{"large", 0x7fffffff, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(d3d_helper_enumerate, gives_the_same_list_every_time_and_outlives_the_helper)
{
    std::vector<d3d_helper::adapter_info> first;
    std::vector<d3d_helper::adapter_info> second;
    {
        auto helper = d3d_helper::create(std::make_unique<fake_adapter_source>(
            std::vector<fake_adapter>{make_fake_adapter("A", 1, {fake_mode(800, 600)}),
                                      make_fake_adapter("B", 2, {fake_mode(1024, 768)})}));
        ASSERT_TRUE(helper.has_value());
        // Both enumerations run on the moved-to helper, so the source must travel with the move.
        d3d_helper moved = std::move(*helper);
        first = moved.enumerate_adapters();
        second = moved.enumerate_adapters();
    }
    // Both vectors were filled inside the block and are read after the helper is destroyed, so the
    // results must not refer back to it.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(first[i].guid, second[i].guid);
        EXPECT_EQ(first[i].modes, second[i].modes);
    }
    // This confirms that the second entry is B, so the order follows the source.
    EXPECT_EQ(first[1].modes[0].width, 1024u);
}

} // namespace
