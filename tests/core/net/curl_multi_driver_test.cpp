// The event-loop glue alone: bare curl handles, with none of the program's transfer rules, driven
// to their end by Qt's event loop against the local service.

#include "core/src/net/curl_multi_driver.h"

#include "support/service_suite.h"

#include <curl/curl.h>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// libcurl write callback. The third argument is the number of bytes here, and returning that same
// count tells libcurl the data was taken; any other value would end the transfer with an error.
std::size_t keep(char* data, std::size_t, std::size_t size, void* body)
{
    static_cast<std::string*>(body)->append(data, size);
    return size;
}

// A handle that trusts the service's CA and keeps the body.
struct bare_handle {
    bare_handle(const std::string& url, const std::string& ca_file)
        : easy(curl_easy_init())
    {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "test");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
        // libcurl keeps a pointer to `body`; copying is deleted below, and the tests hold handles
        // through `unique_ptr`, so that address does not move.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    }
    ~bare_handle() { curl_easy_cleanup(easy); }
    bare_handle(const bare_handle&) = delete;
    bare_handle& operator=(const bare_handle&) = delete;

    // Stays 0 until a response status has been received.
    long status() const
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    CURL* easy;
    std::string body;
    // Counts completion callbacks; a test expects 1 for a finished handle and 0 for a removed one.
    int ends = 0;
    // Empty until the driver reports; then holds the `CURLcode` as an int.
    std::optional<int> result;
};

class curl_multi_driver_test : public morvek::test::service_suite<> {
protected:
    static std::unique_ptr<bare_handle> handle(const std::string& resource)
    {
        return std::make_unique<bare_handle>(service_->patch_url() + resource, service_->ca_file());
    }

    static void add(morvek::core::curl_multi_driver& driver, bare_handle& h)
    {
        // `ASSERT_TRUE` inside this helper fails the test but returns only from `add`, not from
        // the calling test.
        ASSERT_TRUE(driver.add(h.easy, [&h](int code) {
            ++h.ends;
            h.result = code;
        }));
    }

};

TEST_F(curl_multi_driver_test, drives_handles_side_by_side_to_their_end)
{
    morvek::core::curl_multi_driver driver;
    const auto first = handle("/missing.qpdb");
    const auto second = handle("/client.qpdb");
    add(driver, *first);
    add(driver, *second);
    // `qWaitFor` runs the event loop, which is what drives both transfers at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->ends > 0 && second->ends > 0; }, morvek::test::must_happen_within_ms));
    for (const auto* h : {first.get(), second.get()}) {
        EXPECT_EQ(h->ends, 1);
        // Both answers are 404s with the service's "Not found" body. Without
        // `CURLOPT_FAILONERROR`, an HTTP error status still counts as a completed transfer, so the
        // result is `CURLE_OK`.
        EXPECT_EQ(h->result, static_cast<int>(CURLE_OK));
        EXPECT_EQ(h->status(), 404);
        EXPECT_EQ(h->body, "Not found\n");
    }
}

TEST_F(curl_multi_driver_test, a_handle_removed_before_its_end_is_never_reported)
{
    // The first request for this resource is held past the wait bound, so it cannot end by itself
    // during the test.
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", {{"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    morvek::core::curl_multi_driver driver;
    const auto removed = handle("/client.qpdb");
    add(driver, *removed);
    // Waits until the request has reached the service, so the removal below happens mid-transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->journal("patch").size() == 1; }, morvek::test::must_happen_within_ms));
    driver.remove(removed->easy);
    // The hung answer ends now; a handle that runs after it shows that the loop went on.
    ASSERT_TRUE(service_->release_waits());
    const auto after = handle("/missing.qpdb");
    add(driver, *after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return after->ends > 0; }, morvek::test::must_happen_within_ms));
    EXPECT_EQ(after->result, static_cast<int>(CURLE_OK));
    // The removed handle's callback never ran, even though its reply was released.
    EXPECT_EQ(removed->ends, 0);
}

} // namespace
