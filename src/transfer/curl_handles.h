// Owners of libcurl's handles.
#pragma once

#include <curl/curl.h>

#include <memory>

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlSlistFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlStringList = std::unique_ptr<curl_slist, CurlSlistFree>;
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlText = std::unique_ptr<char, CurlFree>;

// Appends `text` to *list. False when the list cannot grow (the list is kept as it was).
inline bool CurlStringListAppend(CurlStringList* list, const char* text) {
    curl_slist* grown = curl_slist_append(list->get(), text);
    if (grown == nullptr) return false;
    static_cast<void>(list->release());
    list->reset(grown);
    return true;
}
