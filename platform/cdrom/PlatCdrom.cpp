/*
 * Plays audio CDs by track and frame, and posts a window message when a play ends. CdOpen reads
 * the table of contents and enters a Device under a new id; the other calls look the id up and go
 * through its Drive, which is either a real Linux drive or a scripted fake for tests. A real
 * drive's samples are read ahead by a worker thread into a ring that Pull empties; where that
 * cannot be done, the drive plays by itself and the worker watches its status. Natural ends reach
 * Device::Notify through the end sink, while a stop or a new play calls it directly.
 */
#include "platform/cdrom/PlatCdrom.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/PlatWindow.h"

namespace plat {

namespace {

constexpr std::uint32_t kFrameBytes = CD_FRAMESIZE_RAW;  // 588 stereo 16-bit samples at 44100 Hz
constexpr int kFramesPerRead = 8;
// Two seconds of sound, the reserve that covers a slow read or a seek.
constexpr std::size_t kRingFrames = 2 * kCdFramesPerSecond;
// Also about the longest that stopping a drive-played range has to wait, as the watcher looks at
// quit_ between sleeps.
constexpr useconds_t kPollMicroseconds = 200000;
constexpr useconds_t kReadWaitMicroseconds = 20000;
constexpr std::uint32_t kMsfOffset = 150;  // the two-second lead-in before frame 0

// Called when a play ends by itself, with the notification code.
using EndSink = void (*)(void* context, std::uint32_t code);

// What a Device needs of a drive, with positions counted in frames from the start of the disc. The
// end of a range is exclusive: playing 100 to 101 is one frame.
class Drive {
public:
    // Needed because a Device deletes its drive through a pointer to this base.
    virtual ~Drive() = default;
    // The start of each track and the disc's length.
    virtual bool ReadToc(std::vector<std::uint32_t>* starts, std::uint32_t* length) = 0;
    virtual bool Position(std::uint32_t* position) = 0;
    virtual bool Play(std::uint32_t from, std::uint32_t to) = 0;
    virtual bool Stop() = 0;

    // Set once after opening and before the first play, so a worker thread never sees it change.
    void SetEndSink(EndSink sink, void* context)
    {
        sink_ = sink;
        context_ = context;
    }

protected:
    // Runs on the thread that noticed the end: the caller of Pull or the watching worker. Without
    // a sink it does nothing.
    void Ended(std::uint32_t code)
    {
        if (sink_) sink_(context_, code);
    }

private:
    EndSink sink_ = nullptr;
    void* context_ = nullptr;
};

// ---------------------------------------------------------------- fake

struct FakeState {
    bool on = false;
    FakeCdDisc disc;
    std::vector<std::string> commands;
    std::uint32_t position = 0;
    // The start of the command to refuse next; empty means none.
    std::string failPrefix;
    // The device played last. It stays set after a stop, so the device's pending flag has to be
    // checked too.
    std::uint32_t playingId = 0;
};

// One state shared by all calls, built on first use. It has no lock.
FakeState& Fake()
{
    static FakeState state;
    return state;
}

// Logs a command; false when the test asked for it to be refused.
bool FakeCommand(const std::string& text)
{
    FakeState& f = Fake();
    f.commands.push_back(text);
    // The command is logged even when refused. The prefix is cleared on a match, so one refusal is
    // given: "play" lets "toc" pass and stays set, then refuses "play 0 500", and the next play
    // succeeds.
    if (!f.failPrefix.empty() && text.compare(0, f.failPrefix.size(), f.failPrefix) == 0) {
        f.failPrefix.clear();
        return false;
    }
    return true;
}

class FakeDrive : public Drive {
public:
    bool ReadToc(std::vector<std::uint32_t>* starts, std::uint32_t* length) override
    {
        if (!FakeCommand("toc")) return false;
        *starts = Fake().disc.trackStarts;
        *length = Fake().disc.discLength;
        return true;
    }
    bool Position(std::uint32_t* position) override
    {
        if (!FakeCommand("position")) return false;
        *position = Fake().position;
        return true;
    }
    bool Play(std::uint32_t from, std::uint32_t to) override
    {
        return FakeCommand("play " + std::to_string(from) + " " + std::to_string(to));
    }
    bool Stop() override { return FakeCommand("stop"); }
    // Ends the play as a real drive would, through the sink, since no time passes in the fake.
    void End() { Ended(kCdNotifySuccessful); }
};

// ---------------------------------------------------------------- Linux

// The drive's own play, or its digital audio read into a sound buffer.
class LinuxDrive : public Drive, public SoundSource {
public:
    LinuxDrive(int fd, SoundDevice* device) : fd_(fd)
    {
        if (!device) return;
        // Two channels of 16 bits make 4 bytes per sample, hence 44100 * 4 = 176400 bytes a
        // second. It is static because desc holds its address.
        static const SoundFormat kCdFormat = {1, 2, 44100, 44100 * 4, 4, 16};
        const BufferDesc desc = {kBufferVolume | kBufferPan, 0, &kCdFormat};
        // Without a buffer that pulls from this object, buffer_ stays null and Play turns to the
        // drive's own output.
        if (!device->CreateBuffer(desc, &buffer_) || !buffer_ || !buffer_->SetSource(this)) {
            if (buffer_) buffer_->Release();
            buffer_ = nullptr;
        }
    }
    ~LinuxDrive() override
    {
        // The worker uses fd_ and the buffer pulls from this object, so the worker is joined
        // first, then the source is detached, and the descriptor is closed last.
        Stop();
        if (buffer_) {
            buffer_->SetSource(nullptr);
            buffer_->Release();
        }
        ::close(fd_);
    }

    bool ReadToc(std::vector<std::uint32_t>* starts, std::uint32_t* length) override
    {
        cdrom_tochdr head{};
        // A last track below the first is refused, so a successful read gives at least one start.
        if (ioctl(fd_, CDROMREADTOCHDR, &head) != 0 || head.cdth_trk1 < head.cdth_trk0) return false;
        starts->clear();
        // The counter is an int because a byte could never pass a last track of 255 and the loop
        // would not end.
        for (int t = head.cdth_trk0; t <= head.cdth_trk1; ++t) {
            std::uint32_t at = 0;
            if (!TocEntry(static_cast<std::uint8_t>(t), &at)) return false;
            starts->push_back(at);
        }
        // The lead-out begins where the last track ends, so its address serves as the disc's
        // length.
        return TocEntry(CDROM_LEADOUT, length);
    }

    bool Position(std::uint32_t* position) override
    {
        if (digital_) {
            std::lock_guard<std::mutex> hold(lock_);
            *position = from_ + played_;
            return true;
        }
        // In drive-played mode the drive is asked. A negative address, as in the lead-in, becomes
        // 0 instead of wrapping to a huge unsigned number.
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_LBA;
        if (ioctl(fd_, CDROMSUBCHNL, &sub) != 0) return false;
        *position = static_cast<std::uint32_t>(std::max(sub.cdsc_absaddr.lba, 0));
        return true;
    }

    bool Play(std::uint32_t from, std::uint32_t to) override
    {
        // Joins the old worker before its shared fields are set anew. This comes before the range
        // check, so an empty range also ends what was playing.
        Stop();
        if (to <= from) return false;
        quit_ = false;
        // The disc's samples through the mixer where they can be read;
        // otherwise the drive's own output.
        std::vector<std::uint8_t> first(kFrameBytes);
        // Reading the first frame doubles as the test whether this drive and disc give digital
        // audio. The frame is kept as the start of the ring, so reading goes on at from + 1.
        if (buffer_ && ReadFrames(from, 1, first.data())) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                ring_.assign(first.begin(), first.end());
                from_ = from;
                next_ = from + 1;
                to_ = to;
                played_ = 0;
                // True at once for a range of one frame, so the worker finds nothing left to do.
                readEnded_ = next_ >= to;
                readFailed_ = false;
                endSent_ = false;
            }
            digital_ = true;
            buffer_->SetCurrentPosition(0);
            StartWorker(ReadAheadEntry);
            if (!hasWorker_) {
                std::lock_guard<std::mutex> hold(lock_);
                readEnded_ = true;  // what was read plays, then the play ends
            }
            return buffer_->Play(false);
        }
        digital_ = false;
        cdrom_msf range{};
        ToMsf(from, &range.cdmsf_min0, &range.cdmsf_sec0, &range.cdmsf_frame0);
        ToMsf(to, &range.cdmsf_min1, &range.cdmsf_sec1, &range.cdmsf_frame1);
        if (ioctl(fd_, CDROMPLAYMSF, &range) != 0) return false;
        // The drive gives no signal of its own when the range is over, so a thread asks for its
        // status.
        StartWorker(WatchPlayEntry);
        return true;
    }

    bool Stop() override
    {
        // Joining comes before the drive is stopped; otherwise the watcher could take the stopped
        // state for a natural end and report success.
        quit_ = true;
        if (hasWorker_) pthread_join(worker_, nullptr);
        hasWorker_ = false;
        if (digital_) {
            if (buffer_) buffer_->Stop();
            digital_ = false;
            return true;
        }
        // A drive that answers EINVAL counts as stopped.
        return ioctl(fd_, CDROMSTOP) == 0 || errno == EINVAL;
    }

    // The mixer's pull: what the reader has ready; silence while it falls
    // behind; fewer bytes at the end of the range.
    std::uint32_t Pull(void* samples, std::uint32_t bytes) override
    {
        std::uint32_t code = 0;
        std::uint32_t written = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            const std::uint32_t n = std::min<std::uint32_t>(bytes, static_cast<std::uint32_t>(ring_.size()));
            std::copy_n(ring_.begin(), n, static_cast<std::uint8_t*>(samples));
            ring_.erase(ring_.begin(), ring_.begin() + n);
            consumed_ += n;
            played_ = static_cast<std::uint32_t>(consumed_ / kFrameBytes);
            written = n;
            // With 1000 bytes in the ring and 4096 wanted, a reader still at work gives 1000
            // bytes, 3096 zeros and a result of 4096; a finished reader gives a result of 1000 and
            // reports the end. If the ring runs out exactly at the request's end, the report comes
            // with the next pull. endSent_ keeps later pulls from reporting again.
            if (n < bytes) {
                if (readEnded_) {
                    if (!endSent_) code = readFailed_ ? kCdNotifyFailure : kCdNotifySuccessful;
                    endSent_ = true;
                } else {
                    std::memset(static_cast<std::uint8_t*>(samples) + n, 0, bytes - n);
                    written = bytes;
                }
            }
        }
        // Called after lock_ is released, so the sink's own locking and message posting do not
        // hold up the reader.
        if (code) Ended(code);
        return written;
    }

private:
    bool TocEntry(std::uint8_t track, std::uint32_t* lba)
    {
        cdrom_tocentry entry{};
        entry.cdte_track = track;
        entry.cdte_format = CDROM_LBA;
        if (ioctl(fd_, CDROMREADTOCENTRY, &entry) != 0) return false;
        *lba = static_cast<std::uint32_t>(std::max(entry.cdte_addr.lba, 0));
        return true;
    }

    bool ReadFrames(std::uint32_t at, int count, std::uint8_t* out)
    {
        cdrom_read_audio request{};
        request.addr.lba = static_cast<int>(at);
        request.addr_format = CDROM_LBA;
        request.nframes = count;
        request.buf = out;
        return ioctl(fd_, CDROMREADAUDIO, &request) == 0;
    }

    static void ToMsf(std::uint32_t lba, std::uint8_t* minute, std::uint8_t* second, std::uint8_t* frame)
    {
        // For example, frame 10000 becomes 10150, which is 2 minutes, 15 seconds and 25 frames.
        // The minute is capped at 255 to fit its byte.
        const std::uint32_t at = lba + kMsfOffset;
        *minute = static_cast<std::uint8_t>(std::min<std::uint32_t>(at / (60 * kCdFramesPerSecond), 255));
        *second = static_cast<std::uint8_t>(at / kCdFramesPerSecond % 60);
        *frame = static_cast<std::uint8_t>(at % kCdFramesPerSecond);
    }

    void StartWorker(void* (*entry)(void*)) { hasWorker_ = pthread_create(&worker_, nullptr, entry, this) == 0; }
    static void* ReadAheadEntry(void* self)
    {
        static_cast<LinuxDrive*>(self)->ReadAhead();
        return nullptr;
    }
    static void* WatchPlayEntry(void* self)
    {
        static_cast<LinuxDrive*>(self)->WatchPlay();
        return nullptr;
    }

    // Fills the ring until the range is read, a read fails or quit_ is set. lock_ is held for the
    // bookkeeping but not during the read, so a slow drive does not block Pull.
    void ReadAhead()
    {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kFramesPerRead) * kFrameBytes);
        while (!quit_) {
            std::uint32_t at, count;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (readEnded_) return;
                // Checked before a read of up to 8 frames, so the ring can go over its limit by
                // less than one such read. A count of 0 stands for a full ring, since an exhausted
                // range has already returned above.
                if (ring_.size() >= kRingFrames * kFrameBytes) {
                    count = 0;
                    at = 0;
                } else {
                    at = next_;
                    count = std::min<std::uint32_t>(kFramesPerRead, to_ - next_);
                }
            }
            if (count == 0) {
                usleep(kReadWaitMicroseconds);
                continue;
            }
            const bool ok = ReadFrames(at, static_cast<int>(count), chunk.data());
            std::lock_guard<std::mutex> hold(lock_);
            if (!ok) {
                // What is already in the ring still plays; Pull then reports the failure in place
                // of success.
                readEnded_ = readFailed_ = true;
                return;
            }
            ring_.insert(ring_.end(), chunk.begin(), chunk.begin() + count * kFrameBytes);
            next_ += count;
            readEnded_ = next_ >= to_;
        }
    }

    void WatchPlay()
    {
        while (!quit_) {
            usleep(kPollMicroseconds);
            cdrom_subchnl sub{};
            sub.cdsc_format = CDROM_LBA;
            // A failed query says nothing about the play, so it is tried again after the next
            // sleep.
            if (ioctl(fd_, CDROMSUBCHNL, &sub) != 0) continue;
            // A drive with no current status is not playing any more, so this counts as a finished
            // play as well.
            if (sub.cdsc_audiostatus == CDROM_AUDIO_COMPLETED || sub.cdsc_audiostatus == CDROM_AUDIO_NO_STATUS) {
                Ended(kCdNotifySuccessful);
                return;
            }
            if (sub.cdsc_audiostatus == CDROM_AUDIO_ERROR) {
                Ended(kCdNotifyFailure);
                return;
            }
        }
    }

    int fd_;
    SoundBuffer* buffer_ = nullptr;
    pthread_t worker_{};
    bool hasWorker_ = false;
    std::atomic<bool> quit_{false};
    bool digital_ = false;
    std::mutex lock_;
    std::deque<std::uint8_t> ring_;
    std::uint32_t from_ = 0, next_ = 0, to_ = 0, played_ = 0;
    std::uint64_t consumed_ = 0;
    bool readEnded_ = false, readFailed_ = false, endSent_ = false;
};

// The device nodes a drive letter may name, in the order they are tried.
std::vector<std::string> DrivePaths(char letter)
{
    // D is /dev/sr0, E is /dev/sr1 and so on, in either case. A to C and other characters give no
    // path, so opening fails; 0 means the default drive.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'D' && letter <= 'Z') return {"/dev/sr" + std::to_string(letter - 'D')};
    if (letter == 0) return {"/dev/cdrom", "/dev/sr0"};
    return {};
}

// The first node of the letter that is a CD drive (with a disc in it, when asked).
int OpenDriveNode(char letter, bool needDisc)
{
    for (const std::string& path : DrivePaths(letter)) {
        // O_NONBLOCK lets the node open with the tray empty or open, which CdDoor needs. The
        // status query then weeds out nodes that are no CD drive.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        if (status >= 0 && (!needDisc || status == CDS_DISC_OK)) return fd;
        ::close(fd);
    }
    return -1;
}

std::string FakeDriveName(char letter)
{
    return letter ? std::string(1, letter) + ":" : std::string("default");
}

// The fake machine has one drive, D, which is also the default.
bool FakeHasDrive(char letter)
{
    return letter == 0 || letter == 'D' || letter == 'd';
}

// ---------------------------------------------------------------- devices

struct Device {
    std::uint32_t id = 0;
    std::unique_ptr<Drive> drive;
    std::vector<std::uint32_t> starts;
    std::uint32_t length = 0;
    // Guards window and pending, which are used by the callers' threads and by the thread that
    // reports an end.
    std::mutex notifyLock;
    void* window = nullptr;
    bool pending = false;

    // Posts the notification of the play that asked for one.
    void Notify(std::uint32_t code)
    {
        void* target;
        {
            std::lock_guard<std::mutex> hold(notifyLock);
            // Testing and clearing under one lock gives at most one message per play, even when a
            // stop and a natural end meet. A null window uses up the notification without a post.
            if (!pending) return;
            pending = false;
            target = window;
        }
        if (target) PostMessage(target, kMsgMciNotify, code, id);
    }

    static void OnEnd(void* context, std::uint32_t code) { static_cast<Device*>(context)->Notify(code); }
};

// Guards both the map and the next id.
std::mutex g_tableLock;
std::map<std::uint32_t, std::shared_ptr<Device>> g_devices;
std::uint32_t g_nextId = 1;

// Returns a shared pointer, so the Device object lasts through the caller's work even if its id is
// erased meanwhile.
std::shared_ptr<Device> Find(std::uint32_t id)
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    const auto at = g_devices.find(id);
    return at == g_devices.end() ? nullptr : at->second;
}

}  // namespace

std::uint32_t CdOpen(char driveLetter, SoundDevice* device)
{
    auto d = std::make_shared<Device>();
    if (Fake().on) {
        if (!FakeCommand("open " + FakeDriveName(driveLetter)) || !FakeHasDrive(driveLetter)) return 0;
        d->drive = std::make_unique<FakeDrive>();
    } else {
        const int fd = OpenDriveNode(driveLetter, true);
        if (fd >= 0) d->drive = std::make_unique<LinuxDrive>(fd, device);
    }
    // On failure the Device goes out of scope and takes the drive and its descriptor with it.
    if (!d->drive || !d->drive->ReadToc(&d->starts, &d->length)) return 0;
    d->drive->SetEndSink(Device::OnEnd, d.get());
    std::lock_guard<std::mutex> hold(g_tableLock);
    d->id = g_nextId++;
    // 0 is the failure result of CdOpen, so the counter skips it when it wraps.
    if (g_nextId == 0) g_nextId = 1;
    g_devices[d->id] = d;
    return d->id;
}

bool CdClose(std::uint32_t id)
{
    std::shared_ptr<Device> d;
    {
        std::lock_guard<std::mutex> hold(g_tableLock);
        const auto at = g_devices.find(id);
        if (at == g_devices.end()) return false;
        d = at->second;
        g_devices.erase(at);
    }
    // Past this point the id is no longer found. No notification is posted from here for a play
    // still pending.
    if (Fake().on) FakeCommand("close");
    // The drive is destroyed outside g_tableLock, because joining its worker may take a while, and
    // while the Device still exists, because the worker's last report may use notifyLock.
    d->drive.reset();
    return true;
}

bool CdTrackCount(std::uint32_t id, std::uint32_t* count)
{
    const auto d = Find(id);
    if (!d) return false;
    *count = static_cast<std::uint32_t>(d->starts.size());
    return true;
}

bool CdDiscLength(std::uint32_t id, std::uint32_t* length)
{
    const auto d = Find(id);
    if (!d) return false;
    *length = d->length;
    return true;
}

bool CdTrackPosition(std::uint32_t id, std::uint32_t track, std::uint32_t* position)
{
    const auto d = Find(id);
    // Tracks are numbered from 1, so both 0 and a number past the last are refused.
    if (!d || track < 1 || track > d->starts.size()) return false;
    *position = d->starts[track - 1];
    return true;
}

bool CdTrackLength(std::uint32_t id, std::uint32_t track, std::uint32_t* length)
{
    const auto d = Find(id);
    if (!d || track < 1 || track > d->starts.size()) return false;
    // starts[track] is the following track, as the list counts from 0. With starts 0 and 15000 and
    // a length of 40000, track 1 has 15000 frames and track 2 has 25000. An end before the start
    // gives 0 rather than an unsigned wrap.
    const std::uint32_t end = track < d->starts.size() ? d->starts[track] : d->length;
    *length = end > d->starts[track - 1] ? end - d->starts[track - 1] : 0;
    return true;
}

bool CdPosition(std::uint32_t id, std::uint32_t* position)
{
    const auto d = Find(id);
    return d && d->drive->Position(position);
}

bool CdPlay(std::uint32_t id, std::uint32_t from, std::uint32_t to, void* notifyWindow)
{
    const auto d = Find(id);
    if (!d) return false;
    // The earlier play's window hears of it before the new play starts, and also when the new one
    // then fails.
    d->Notify(kCdNotifySuperseded);
    if (!d->drive->Play(from, to)) return false;
    {
        std::lock_guard<std::mutex> hold(d->notifyLock);
        d->window = notifyWindow;
        d->pending = true;
    }
    if (Fake().on) Fake().playingId = id;
    return true;
}

bool CdStop(std::uint32_t id)
{
    const auto d = Find(id);
    if (!d) return false;
    // Stops first: if the play ended by itself in the meantime, that report has cleared pending
    // and no abort message follows.
    const bool stopped = d->drive->Stop();
    d->Notify(kCdNotifyAborted);
    return stopped;
}

bool CdDoor(char driveLetter, bool open)
{
    if (Fake().on) {
        // The command is logged before the drive is checked, so a letter without a drive still
        // appears in the log.
        return FakeCommand((open ? "door open " : "door closed ") + FakeDriveName(driveLetter)) &&
               FakeHasDrive(driveLetter);
    }
    // No disc is asked for, since an open or empty tray must be reachable too.
    const int fd = OpenDriveNode(driveLetter, false);
    if (fd < 0) return false;
    const bool done = ioctl(fd, open ? CDROMEJECT : CDROMCLOSETRAY, 0) == 0;
    ::close(fd);
    return done;
}

bool CdDriveLabel(char driveLetter, std::string* label)
{
    label->clear();
    if (driveLetter >= 'a' && driveLetter <= 'z') driveLetter = static_cast<char>(driveLetter - 'a' + 'A');
    // Unlike opening, this needs a real letter: 0 for the default drive is refused.
    if (driveLetter < 'D' || driveLetter > 'Z') return false;
    if (Fake().on) {
        if (!FakeHasDrive(driveLetter)) return false;
        *label = Fake().disc.volumeLabel;
        return true;
    }
    const int fd = OpenDriveNode(driveLetter, false);
    if (fd < 0) return false;
    // The primary volume descriptor of a data disc: sector 16, the label
    // in bytes 40-71, padded with spaces.
    char sector[2048];
    // The literal is split after \x01 because C and D are hex digits and would be read as part of
    // the escape. A disc that fails any of these tests, such as a pure audio disc, leaves the
    // label empty and the result true.
    if (ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK &&
        pread(fd, sector, sizeof sector, 16 * 2048) == static_cast<ssize_t>(sizeof sector) &&
        std::memcmp(sector, "\x01" "CD001", 6) == 0) {
        // "GAME" and 28 spaces are cut after index 3. With spaces alone the search gives npos,
        // npos + 1 is 0, and the whole text goes.
        std::string text(sector + 40, 32);
        text.erase(text.find_last_not_of(' ') + 1);
        *label = text;
    }
    ::close(fd);
    return true;
}

// Starts from a fresh state each time, so the log, position, refusal and last play of an earlier
// test are gone. Null switches back to real drives.
void UseFakeCdDrive(const FakeCdDisc* disc)
{
    FakeState& f = Fake();
    f = FakeState{};
    if (disc) {
        f.on = true;
        f.disc = *disc;
    }
}

std::vector<std::string>& FakeCdCommands()
{
    return Fake().commands;
}

void FakeCdSetPosition(std::uint32_t position)
{
    Fake().position = position;
}

void FakeCdFailNext(const std::string& prefix)
{
    Fake().failPrefix = prefix;
}

// Returns 0 when no play is waiting for its end, for instance after CdStop.
std::uint32_t FakeCdEndPlay(std::uint32_t* id)
{
    const std::uint32_t playing = Fake().playingId;
    const auto d = Find(playing);
    if (!d) return 0;
    // Copied out so that the lock is free again before End, which reaches Notify; that takes the
    // same non-recursive mutex.
    bool pending;
    {
        std::lock_guard<std::mutex> hold(d->notifyLock);
        pending = d->pending;
    }
    if (!pending) return 0;
    Fake().playingId = 0;
    // The cast relies on the playing device having been opened while the fake was on.
    static_cast<FakeDrive*>(d->drive.get())->End();
    if (id) *id = playing;
    return kCdNotifySuccessful;
}

}  // namespace plat
