// Owners of libcurl's handles.
#pragma once

#include <curl/curl.h>

#include "base/kx_unique_handle.h"

using CurlEasyHandle = KX_unique_handle<CURL*, curl_easy_cleanup>;
using CurlStringList = KX_unique_handle<curl_slist*, curl_slist_free_all>;
using CurlUrlHandle = KX_unique_handle<CURLU*, curl_url_cleanup>;
// A text that libcurl allocated.
using CurlText = KX_unique_handle<char*, curl_free>;

// Appends `text` to *list. False when the list cannot grow (the list is kept as it was).
inline bool CurlStringListAppend(CurlStringList* list, const char* text) {
    curl_slist* grown = curl_slist_append(list->get(), text);
    if (grown == nullptr) return false;
    static_cast<void>(list->release());
    list->reset(grown);
    return true;
}
