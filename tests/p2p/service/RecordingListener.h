// A data-channel listener that writes every call down as text ("video(5,1,2,1)") and keeps the media
// bytes, for tests of the receive side. Calls may come from a channel's looper thread: the records are
// guarded, and a test reads them after a bounded wait or through the copies.
#pragma once

#include "p2p/service/OnDataChannelListener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zelktest
{
// Each override except onDataRate ends in add, which appends one line to calls and wakes a waiting
// test. Callbacks that carry bytes go through keep first, which copies them into payloads and
// fills pointers and kinds alongside. The two steps take mLock separately, so a payload may be
// seen before its call but not the other way round. The test thread asks through the counting,
// waiting and copying methods, which do the locking themselves. No method clears the records, so
// counts cover the listener's whole life.
class RecordingListener : public tarvik::OnDataChannelListener
{
public:
    // In order of arrival. Reading this directly takes no lock, so do it once no callback can
    // still run; until then use callsCopy.
    std::vector<std::string> calls;
    // Entry i belongs with pointers[i] and kinds[i]. Format, ioctrl and switchStream bytes land
    // here too.
    std::vector<std::vector<uint8_t>> payloads; // video, audio, download data and maker blocks, in order
    // The addresses as the callbacks passed them, good for comparing identity. Nothing here keeps
    // that memory alive, so read the bytes from payloads instead.
    std::vector<const void*> pointers;
    std::vector<std::string> kinds; // the call that kept each payload

private:
    // Guards the four vectors. It is not recursive: code that holds it must not call count or
    // another locking method, which is why waitCount does its own counting.
    std::mutex mLock;
    // Signalled by add alone. keep need not wake anyone, because the waits look at calls and not
    // at payloads.
    std::condition_variable mChanged;

public:
    // Joins with commas and no spaces: {5, 1, 2, 1} gives "5,1,2,1", an empty list gives "". The
    // long long elements let callers mix int and unsigned int in one braced list without a
    // narrowing error.
    static std::string ints(std::initializer_list<long long> values)
    {
        std::string out;
        for (long long v : values)
            out += (out.empty() ? "" : ",") + std::to_string(v);
        return out;
    }
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mLock);
        calls.push_back(call);
        mChanged.notify_all();
    }
    // Kept before the call is written down, so that a test that saw the call finds its bytes.
    void keep(const char* kind, const void* data, size_t length)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> lock(mLock);
        // Copies the bytes, since the caller may reuse its buffer once the callback returns. A
        // length of 0 still adds an empty payload, which keeps the three vectors the same length.
        payloads.emplace_back(p, p + length);
        pointers.push_back(data);
        kinds.push_back(kind);
    }
    // Calls that begin with the prefix.
    size_t count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mLock);
        // rfind with position 0 matches at the start of the text and nowhere else. The bracket
        // matters in a prefix: "video(" leaves out "videoManu(" calls, while "video" counts both.
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // Waits (bounded, real time) until `n` calls begin with the prefix.
    bool waitCount(const std::string& prefix, size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition is tested before the first sleep, so calls recorded earlier count and the
        // wait may return at once. On timeout the result is the condition's last value, false if
        // there are still fewer than n.
        return mChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&]
                                 {
                                     return size_t(std::count_if(calls.begin(), calls.end(),
                                                                 [&](const std::string& c)
                                                                 { return c.rfind(prefix, 0) == 0; })) >= n;
                                 });
    }
    bool waitCall(const std::string& prefix, int ms = 10000) { return waitCount(prefix, 1, ms); }
    // The payloads kept by calls of one kind ("video", "audio", "downloadData" ...), in order.
    std::vector<std::vector<uint8_t>> payloadsOf(const std::string& kind)
    {
        std::lock_guard<std::mutex> lock(mLock);
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = 0; i < payloads.size(); ++i)
            if (kinds[i] == kind)
                out.push_back(payloads[i]);
        return out;
    }
    std::vector<std::string> callsCopy()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return calls;
    }

    void onConnecting(tarvik::DataChannel*) override { add("connecting"); }
    void onConnected(int mode, const char* address, unsigned short port) override
    {
        add("connected(" + std::to_string(mode) + "," + address + "," + std::to_string(port) + ")");
    }
    void onModeChanged(int mode, const char* address, unsigned short port) override
    {
        add("modeChanged(" + std::to_string(mode) + "," + address + "," + std::to_string(port) + ")");
    }
    void onDisconnected(int code) override { add("disconnected(" + std::to_string(code) + ")"); }
    void onAuthorized(int r, int p) override { add("authorized(" + ints({r, p}) + ")"); }
    // Leaves no record, so data rate reports neither show up in calls nor wake a wait.
    void onDataRate(unsigned int) override {}
    void onReConnecting() override { add("reconnecting"); }
    void onAVStreamFormat(void* format, unsigned int size) override
    {
        keep("format", format, size);
        add("format(" + std::to_string(size) + ")");
    }
    void onAudioData(const void* data, unsigned int length, unsigned int codec) override
    {
        keep("audio", data, length);
        add("audio(" + ints({length, codec}) + ")");
    }
    void onVideoData(const void* data, unsigned int length, unsigned int w1, unsigned int w2,
                     int key) override
    {
        keep("video", data, length);
        add("video(" + ints({length, w1, w2, key}) + ")");
    }
    void onIOCtrl(unsigned short type, const void* value, unsigned short length) override
    {
        keep("ioctrl", value, length);
        add("ioctrl(" + ints({type, length}) + ")");
    }
    void onKeepliveResp(int v) override { add("keeplive(" + std::to_string(v) + ")"); }
    void onTalkingResp(int a, int b, int c, int d, int e) override
    {
        add("talking(" + ints({a, b, c, d, e}) + ")");
    }
    void onVideoDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int w1, unsigned int w2, int key) override
    {
        // One call keeps two payloads under the same kind, data and then header. With calls coming
        // from one thread, call i owns entries 2i and 2i+1 of payloadsOf("videoManu").
        keep("videoManu", data, length);
        keep("videoManu", header, headerLength);
        add("videoManu(" + ints({length, headerLength, w1, w2, key}) + ")");
    }
    void onAudioDataManu(const void* data, unsigned int length, const void* header, unsigned int headerLength,
                         unsigned int codec) override
    {
        // Stored in pairs like videoManu: data at the even places of payloadsOf("audioManu"),
        // headers at the odd ones.
        keep("audioManu", data, length);
        keep("audioManu", header, headerLength);
        add("audioManu(" + ints({length, headerLength, codec}) + ")");
    }
    void onIOCtrlByManu(const void* value, unsigned short length) override
    {
        keep("manu", value, length);
        add("manu(" + std::to_string(length) + ")");
    }
    void onRemoteFileSearchResp(int a, int b) override { add("searchResp(" + ints({a, b}) + ")"); }
    void onRemoteFileSearchItem(const char* name, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15,
                                int a16) override
    {
        // The name goes in as it is, ahead of the sixteen numbers, so a prefix such as
        // "searchItem(a.mp4," picks out one file.
        add(std::string("searchItem(") + name + "," +
            ints({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16}) + ")");
    }
    void onRemoteFileResp(int a, int b, int c) override { add("fileResp(" + ints({a, b, c}) + ")"); }
    void onRemoteFileEOF() override { add("fileEOF"); }
    void onRemoteFileCtrlResp(int a, int b) override { add("ctrlResp(" + ints({a, b}) + ")"); }
    // The 2 stands before the bracket, so the prefix "searchResp(" does not count these calls, but
    // "searchResp" would count both forms.
    void onRemoteFileSearchResp2(int a, int b) override { add("searchResp2(" + ints({a, b}) + ")"); }
    void onRemoteFileSearchItem2(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                 int a10, int a11, int a12, int a13, int a14, int a15) override
    {
        add("searchItem2(" + ints({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15}) + ")");
    }
    void onRemoteFileCtrlResp2(int a, int b) override { add("ctrlResp2(" + ints({a, b}) + ")"); }
    void onRemoteFileResp2(int a, int b, int c) override { add("fileResp2(" + ints({a, b, c}) + ")"); }
    void onEndofPlaybackRequest2(int a) override { add("endPlayback2(" + std::to_string(a) + ")"); }
    void onGetPlayBackVersionRsp(int a, int b) override { add("version(" + ints({a, b}) + ")"); }
    void onDownloadResp(int a, int b) override { add("downloadResp(" + ints({a, b}) + ")"); }
    void onDownloadData(void* data, int length) override
    {
        keep("downloadData", data, size_t(length));
        add("downloadData(" + std::to_string(length) + ")");
    }
    void onDownloadDataInfo(int a, int b) override { add("downloadInfo(" + ints({a, b}) + ")"); }
    void onDownloadEOF(int a) override { add("downloadEOF(" + std::to_string(a) + ")"); }
    void onSwitchStreamResp(void* value, int size) override
    {
        keep("switchStream", value, size_t(size));
        add("switchStream(" + std::to_string(size) + ")");
    }
};
} // namespace zelktest
