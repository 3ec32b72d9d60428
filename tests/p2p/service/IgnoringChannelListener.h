// A data-channel listener that ignores every call: the test listeners, the fuzz targets and the
// benchmark derive from it and override only the calls they look at.
#pragma once

#include "p2p/service/OnDataChannelListener.h"

namespace zelktest
{
// Gives each listener callback an empty body, so a derived class has to write only the calls it
// looks at. The class holds no state, and the bodies neither read nor release the pointers they
// are handed. No callback forwards to another, so overriding one leaves its siblings silent. Mark
// each derived method with override: if a parameter type differs, the method merely hides the one
// here, and the empty body goes on taking the call.
class IgnoringChannelListener : public tarvik::OnDataChannelListener
{
public:
    void onConnecting(tarvik::DataChannel*) override {}
    void onConnected(int, const char*, unsigned short) override {}
    void onModeChanged(int, const char*, unsigned short) override {}
    void onDisconnected(int) override {}
    void onAuthorized(int, int) override {}
    void onDataRate(unsigned int) override {}
    void onReConnecting() override {}
    void onAVStreamFormat(void*, unsigned int) override {}
    void onAudioData(const void*, unsigned int, unsigned int) override {}
    void onVideoData(const void*, unsigned int, unsigned int, unsigned int, int) override {}
    void onIOCtrl(unsigned short, const void*, unsigned short) override {}
    void onKeepliveResp(int) override {}
    void onTalkingResp(int, int, int, int, int) override {}
    // Separate from onVideoData: a listener that overrides only the plain form sees nothing that
    // arrives through this one.
    void onVideoDataManu(const void*, unsigned int, const void*, unsigned int, unsigned int, unsigned int,
                         int) override
    {
    }
    void onAudioDataManu(const void*, unsigned int, const void*, unsigned int, unsigned int) override {}
    void onIOCtrlByManu(const void*, unsigned short) override {}
    void onRemoteFileSearchResp(int, int) override {}
    void onRemoteFileSearchItem(const char*, int, int, int, int, int, int, int, int, int, int, int, int, int,
                                int, int, int) override
    {
    }
    void onRemoteFileResp(int, int, int) override {}
    void onRemoteFileEOF() override {}
    void onRemoteFileCtrlResp(int, int) override {}
    void onRemoteFileSearchResp2(int, int) override {}
    // Unlike onRemoteFileSearchItem it takes no string, only ints, so the compiler cannot catch
    // two swapped arguments in an override.
    void onRemoteFileSearchItem2(int, int, int, int, int, int, int, int, int, int, int, int, int, int,
                                 int) override
    {
    }
    void onRemoteFileCtrlResp2(int, int) override {}
    void onRemoteFileResp2(int, int, int) override {}
    void onEndofPlaybackRequest2(int) override {}
    void onGetPlayBackVersionRsp(int, int) override {}
    void onDownloadResp(int, int) override {}
    void onDownloadData(void*, int) override {}
    void onDownloadDataInfo(int, int) override {}
    void onDownloadEOF(int) override {}
};
} // namespace zelktest
