/*
 * Turns the end of a libcurl transfer into the engine's status. DownloadReportCurlResult maps
 * libcurl's result code to a logged message and a return code. For an HTTP error, and in
 * DownloadCheckFinalStatus after a transfer libcurl reported as successful, the code reads the
 * response status and looks up its message in a fixed table through DownloadHttpStatusMessage.
 * Each failure path logs through the context's Fail before it returns a code.
 */
#include "transfer/download_curl_results.h"

#include <strings.h>

#include <string>

#include "common/update_codes.h"

namespace {

struct HttpStatusMessage {
    long status;
    int message_id;
};

constexpr HttpStatusMessage kHttpStatusMessages[] = {
    {300, 74}, {301, 75}, {302, 76}, {303, 77}, {304, 78}, {305, 79},  {307, 80}, {400, 81},
    {401, 82}, {402, 83}, {403, 84}, {404, 8},  {405, 85}, {406, 86},  {407, 66}, {408, 87},
    {409, 88}, {410, 89}, {411, 90}, {412, 91}, {413, 92}, {414, 93},  {415, 94}, {449, 95},
    {500, 96}, {501, 97}, {502, 98}, {503, 67}, {504, 99}, {505, 100},
};

// Logs the HTTP status of the last answer and returns 510.
int ReportHttpStatus(const DownloadBackendContext& context, CURL* handle,
                     const char* shown_source) {
    long status = 0;
    // When no status can be read, or it is below 300, no table row applies and message 18 is
    // logged instead.
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 300) {
        return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 18);
    }
    const int message_id = DownloadHttpStatusMessage(status);
    // 7 means the status has no message of its own, so the number itself goes into the message.
    if (message_id == 7) {
        const std::string status_text = std::to_string(status);
        return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 7, {shown_source, status_text.c_str()});
    }
    return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, message_id, {shown_source});
}

}  // namespace

int DownloadHttpStatusMessage(long status) {
    // This is a linear search of the table. For example, 404 gives 8, and 418, which has no row,
    // falls through to 7.
    for (const HttpStatusMessage& entry : kHttpStatusMessages) {
        if (entry.status == status) return entry.message_id;
    }
    return 7;
}

int DownloadReportCurlResult(const DownloadBackendContext& context, CURL* handle, CURLcode result,
                             const char* shown_source, const char* error_text) {
    switch (result) {
        case CURLE_OK:
            return UPDATE_OK;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 70, {shown_source});
        case CURLE_COULDNT_RESOLVE_HOST:
            return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 69, {shown_source});
        case CURLE_COULDNT_CONNECT:
            // The failure is logged as a transfer error, but the code returned is the separate
            // unreachable-server one.
            context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 68, {shown_source});
            return UPDATE_ERR_SERVER_UNREACHABLE;
        case CURLE_HTTP_RETURNED_ERROR:
            return ReportHttpStatus(context, handle, shown_source);
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
            // A timeout, or a server that sent nothing, is logged with libcurl's text and is also
            // reported as unreachable.
            context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 19, {error_text});
            return UPDATE_ERR_SERVER_UNREACHABLE;
        default:
            return context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 19, {error_text});
    }
}

int DownloadCheckFinalStatus(const DownloadBackendContext& context, CURL* handle,
                             const char* shown_source) {
    const char* scheme = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr ||
        strncasecmp(scheme, "http", 4) != 0) {
        return UPDATE_OK;  // FTP answers carry no HTTP status
    }
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 300) {
        return UPDATE_OK;
    }
    return ReportHttpStatus(context, handle, shown_source);
}
