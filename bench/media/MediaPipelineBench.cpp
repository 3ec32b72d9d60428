// Drives N simulated live streams (D1 and 1080p H.264) through the live road: the Nauvo plugin's
// stream callback, a live channel, its decode channel, one display object and the QImage
// renderer per pane (offscreen). Reports the CPU time per decoded frame as a ratio to bare
// libavcodec decoding of the same stream, and the largest N whose every pane keeps 25 fps.
// The simulated devices encode their streams in this process: the process time per frame holds
// that encoding too, so the ratio is an upper bound of what the pipeline itself costs.
#include "CDataCenter.h"
#include "CDecodeChannelPool.h"
#include "CRealPlayChannel.h"
#include "CSdkManager.h"
#include "Kavo.h"
#include "SimHub.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr int kFps = 25;
constexpr int kRunMs = 4000;
constexpr int kMaxStreams = 32;

class BenchPane : public QObject
{
    Q_OBJECT
public:
    BenchPane() { setProperty("size", QSize(352, 288)); }
    int pictures = 0;
public slots:
    void slot_SetImage(const QImage& image) { pictures += image.isNull() ? 0 : 1; }
};

double CpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void RunEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Bare libavcodec decoding of the video access units of a raw recording; CPU seconds per frame.
double BareDecodePerFrame(const QString& path, int& frames)
{
    frames = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = f.readAll();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0)
        return 0;
    const double start = CpuSeconds();
    qsizetype at = 1036; // the raw recording's header
    while (at + qsizetype(sizeof(Kavo_Block_Header)) <= all.size())
    {
        Kavo_Block_Header bh;
        memcpy(&bh, all.constData() + at, sizeof bh);
        at += sizeof bh;
        if (bh.length <= 0 || at + bh.length > all.size())
            break;
        if (bh.dataType == KAVO_DATA_VIDEO_FRAME && bh.length > int(sizeof(Kavo_Frame_Header)))
        {
            Kavo_Frame_Header fh;
            memcpy(&fh, all.constData() + at, sizeof fh);
            pkt->data = reinterpret_cast<uint8_t*>(const_cast<char*>(all.constData() + at + sizeof fh));
            pkt->size = int(qMin<qsizetype>(fh.payloadLength, bh.length - qsizetype(sizeof fh)));
            if (avcodec_send_packet(ctx, pkt) == 0)
                while (avcodec_receive_frame(ctx, frame) == 0)
                    ++frames;
        }
        at += bh.length;
    }
    const double used = CpuSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return frames ? used / frames : 0;
}

struct Profile
{
    const char* name;
    int width;
    int height;
    int port;
    int deviceId;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temp;
    const QString sdk = temp.path() + QStringLiteral("/SDK");
    QDir().mkpath(sdk);
    QFile::link(QStringLiteral(NAUVO_DIR), sdk + QStringLiteral("/Nauvo"));
    QFile::link(QStringLiteral(PLAYSDK_DIR), sdk + QStringLiteral("/PlaySdk"));
    QFile info(sdk + QStringLiteral("/SDKInfo.xml"));
    if (!info.open(QIODevice::WriteOnly))
        return 1;
    info.write(
        "<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"1\">"
        "<NetSDKName path=\"Nauvo/Nauvo.dll\" fac=\"1\" Dirpath=\"Nauvo\" Info=\"Nauvo\" decode=\"0\"/>"
        "</Total></NetSDK>\n<PlaySDK><Total Number=\"1\">"
        "<PlaySDKName path=\"PlaySdk/VistrelPlay.dll\" fac=\"0\" Dirpath=\"PlaySdk\"/></Total></PlaySDK>\n");
    info.close();
    CSdkManager::GetInstance()->LoadAllSdkFrom(sdk);
    CNetSdkInterface* plugin = CSdkManager::GetInstance()->GetNetSdk(1);
    if (!plugin || !CSdkManager::GetInstance()->GetPlaySdk(0))
    {
        std::fprintf(stderr, "plugin or play library missing\n");
        return 1;
    }
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::kMaxChannels);
    // A user folder with the two benchmark devices.
    QDir().mkpath(temp.path() + QStringLiteral("/admin"));
    QFile data(temp.path() + QStringLiteral("/admin/data.xml"));
    QFile user(temp.path() + QStringLiteral("/admin/userinfo.xml"));
    if (!data.open(QIODevice::WriteOnly) || !user.open(QIODevice::WriteOnly))
        return 1;
    data.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"20\" />\n<OrgInfo>\n"
               "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />\n</OrgInfo>\n<DeviceInfo>\n"
               "<Device ID=\"1\" bIp=\"0\" MAC=\"\" DevName=\"D1\" Adress=\"127.0.0.1\" Port=\"8100\" "
               "UserName=\"admin\" PassWord=\"pw\" TotalChannel=\"32\" DigitChannel=\"0\" AlarmChannel=\"0\" "
               "DevFac=\"1\" DevType=\"1\" OrgID=\"0\" />\n"
               "<Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"1080p\" Adress=\"127.0.0.1\" Port=\"8101\" "
               "UserName=\"admin\" PassWord=\"pw\" TotalChannel=\"32\" DigitChannel=\"0\" AlarmChannel=\"0\" "
               "DevFac=\"1\" DevType=\"1\" OrgID=\"0\" />\n</DeviceInfo>\n");
    user.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"bench\" PicturePath=\"\" "
               "UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"1\" UserPower=\"0\" />\n");
    data.close();
    user.close();
    CDataCenter* store = CDataCenter::GetInstance();
    store->SetUserRoot(temp.path());
    store->SetCurrentUser(QStringLiteral("admin"));
    store->LoadAll();
    store->Settings().Storage.HandleRecordPath = temp.path() + QStringLiteral("/rec");

    const Profile profiles[] = {{"D1", 704, 576, 8100, 1}, {"1080p", 1920, 1080, 8101, 2}};
    std::printf("%-6s %3s %10s %12s %12s %8s\n", "stream", "N", "fps/pane", "cpu ms/frm", "bare ms/frm",
                "ratio");
    for (const Profile& p : profiles)
    {
        simdev::DeviceConfig c;
        c.name = p.name;
        c.address = "127.0.0.1";
        c.port = p.port;
        c.password = "pw";
        c.analogChannels = kMaxStreams;
        c.width = p.width;
        c.height = p.height;
        c.frameRate = kFps;
        simdev::SimHub::Instance().AddDevice(c);
        const int id = p.deviceId;
        Dev_Login_Info login{};
        const int handle = plugin->LoginDevice("127.0.0.1", p.port, "admin", "pw", &login, 0);
        if (handle == 0)
        {
            std::fprintf(stderr, "%s: login failed\n", p.name);
            continue;
        }
        if (DEVICE_INFO* stored = store->GetDevice(id))
        {
            stored->LoginHandle = handle;
            stored->Release();
        }
        store->SetDeviceStatus(id, 2);

        double bare = 0;
        int sustained = 0;
        for (int n = 1; n <= kMaxStreams; n *= 2)
        {
            std::vector<std::unique_ptr<CRealPlayChannel>> channels;
            std::vector<std::unique_ptr<BenchPane>> panes;
            for (int i = 0; i < n; ++i)
            {
                panes.push_back(std::make_unique<BenchPane>());
                channels.push_back(std::make_unique<CRealPlayChannel>(id, i));
                channels.back()->SetStreamType(1);
                const int opened = channels.back()->OpenVideo(panes.back().get(), 0, i);
                if (opened != 0)
                    std::fprintf(stderr, "%s channel %d: open failed (%d)\n", p.name, i, opened);
            }
            if (n == 1)
                channels[0]->StartRecord(0);
            RunEvents(1000); // the first key frame
            for (auto& pane : panes)
                pane->pictures = 0;
            const double cpu0 = CpuSeconds();
            RunEvents(kRunMs);
            const double cpu = CpuSeconds() - cpu0;
            int total = 0;
            int slowest = 1 << 30;
            for (auto& pane : panes)
            {
                total += pane->pictures;
                slowest = qMin(slowest, pane->pictures);
            }
            if (n == 1)
            {
                channels[0]->StopRecord();
                int frames = 0;
                bare = BareDecodePerFrame(
                    channels[0]->RecordFolder() + QLatin1Char('/') + channels[0]->RecordFileName(), frames);
            }
            for (auto& ch : channels)
                ch->CloseVideo(nullptr, 0);
            const double fps = slowest * 1000.0 / kRunMs;
            const double perFrame = total ? cpu / total : 0;
            std::printf("%-6s %3d %10.1f %12.3f %12.3f %8.2f\n", p.name, n, fps, perFrame * 1000, bare * 1000,
                        bare > 0 ? perFrame / bare : 0.0);
            std::fflush(stdout);
            if (fps < kFps - 1)
                break;
            sustained = n;
        }
        std::printf("%-6s largest N at %d fps: %d\n", p.name, kFps, sustained);
        plugin->Logout(handle);
    }
    CDecodeChannelPool::ReleaseInstance();
    CDataCenter::ReleaseInstance();
    return 0;
}

#include "MediaPipelineBench.moc"
