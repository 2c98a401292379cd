// Input devices and the pad model.
#include "KestInput.h"

#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "platform/input/PlatInput.h"

namespace {

// Reads joysticks, keyboard and mouse once per Refresh and turns them into pad masks with push,
// pull, hold and repeat views. Device records are decoded first; ReadPadMask then merges them
// through each pad's button and key maps, and RefreshPads derives the views by comparing with the
// previous frame. Queries such as GetPadData and the cursor helpers read only those stored
// results, so they stay constant between refreshes unless SetPadData overwrites a view. All of it
// lives in the caller's block, set by Initialize and dropped by Finalize.
KestInputBlock* s_block = nullptr;

// The pad mask of one bit.
constexpr u32 Bit(u32 bit)
{
    return 1u << bit;
}

// A pad record, or null while the class has none or the pad is out of range.
KestPad* PadOf(u32 pad)
{
    // Checked against the array's size, not the configured pad count, so maps and masks can be set
    // before SetPadConfig.
    if (!s_block || !s_block->pads || pad >= KEST_MAX_PADS) return nullptr;
    return &s_block->pads[pad];
}

const char* YesNo(bool on)
{
    return on ? "YES" : "NO";
}

// Clears the pointer, which is how the other methods know that this pad has no device.
void ReleaseJoystick(KestPad* pad)
{
    plat::DeviceUnacquire(pad->joystick);
    plat::JoystickClose(pad->joystick);
    pad->joystick = nullptr;
}

// Reads one axis's range: centre = (min + max) / 2, half-range = max - centre.
bool ReadAxisRange(KestPad* pad, int axis, const char* name, i32* center, i32* halfRange)
{
    // A range of 0 to 65535 gives a centre of 32767 and a half-range of 32768. The sum is taken in
    // 64 bits so that it cannot overflow.
    i32 min = 0, max = 0;
    if (!plat::JoystickAxisRange(pad->joystick, axis, &min, &max)) return false;
    *center = static_cast<i32>((static_cast<i64>(min) + max) / 2);
    *halfRange = max - *center;
    KestLog::Write("%s ( %d ～ %d )", name, min, max);
    KestLog::NewLine();
    return true;
}

// Called for each axis and hat of a joystick being set up; false ends the walk.
bool EnumAxisCallback(plat::JoystickObject kind, int index, void* context)
{
    // Only the X and Y ranges are kept, since only those axes are scaled; other objects are just
    // logged.
    auto* pad = static_cast<KestPad*>(context);
    bool read = true;
    switch (kind) {
        case plat::JoystickObject::X:
            read = ReadAxisRange(pad, index, "X軸", &pad->centerX, &pad->halfRangeX);
            break;
        case plat::JoystickObject::Y:
            read = ReadAxisRange(pad, index, "Y軸", &pad->centerY, &pad->halfRangeY);
            break;
        case plat::JoystickObject::Z:
            KestLog::Write("Z軸");
            KestLog::NewLine();
            break;
        case plat::JoystickObject::RotationX:
            KestLog::Write("X軸回転");
            KestLog::NewLine();
            break;
        case plat::JoystickObject::RotationY:
            KestLog::Write("Y軸回転");
            KestLog::NewLine();
            break;
        case plat::JoystickObject::RotationZ:
            KestLog::Write("Z軸回転");
            KestLog::NewLine();
            break;
        case plat::JoystickObject::Slider:
            KestLog::Write("スライダー");
            KestLog::NewLine();
            break;
        case plat::JoystickObject::Pov:
            KestLog::Write("POV");
            KestLog::NewLine();
            break;
        default:
            KestLog::Write("不明なオブジェクト");
            KestLog::NewLine();
            break;
    }
    if (read) return true;
    // The device is closed here, in the middle of the walk, so InitJoysticks must test the pointer
    // again before using or releasing it.
    ReleaseJoystick(pad);
    KestLog::WriteRed("軸データ取得に失敗");
    KestLog::NewLine();
    return false;
}

// Scales an axis so that the half-range becomes 65535.
i32 ScaleAxis(i32 raw, i32 center, i32 halfRange)
{
    // A half-range of 0 means no range was read or the axis has no travel; it reads as centred and
    // the division is avoided.
    if (halfRange == 0) return 0;
    // With centre 32767 and half-range 32768, raw 65535 becomes 65535 and raw 0 becomes -65533.
    // The product needs 64 bits.
    return static_cast<i32>((static_cast<i64>(raw) - center) * 65535 / halfRange);
}

// Rewrites a fresh record in place: scaled X and Y, POVs in degrees (-1
// centred), buttons 0 or 1.
void DecodeJoystick(KestPad* pad)
{
    // Must run exactly once per fresh read: the results replace the raw values, and a second pass
    // would scale them again.
    KestJoystickState& raw = pad->raw;
    raw.x = ScaleAxis(raw.x, pad->centerX, pad->halfRangeX);
    raw.y = ScaleAxis(raw.y, pad->centerY, pad->halfRangeY);
    for (i32& pov : raw.pov) {
        const u32 value = static_cast<u32>(pov);
        // Hundredths of a degree become degrees, so 9000 gives 90. Only the low word is tested for
        // the centred value.
        pov = (value & 0xFFFF) == 0xFFFF ? -1 : static_cast<i32>(value / 100);
    }
    // The device reports a pressed button in the top bit, so 0x80 becomes 1.
    for (u8& button : raw.button) button = button >> 7;
}

// Holding a button for two frames and letting go gives 2, 3, 1, then 0: pressed, held, released,
// up.
KestMouseButtonState MouseButtonState(bool down, bool wasDown)
{
    if (down) return wasDown ? 3 : 2;
    return wasDown ? 1 : 0;
}

// The mask a pad's devices give this frame.
u32 ReadPadMask(const KestPad& pad)
{
    u32 now = 0;
    if (pad.joystick) {
        // Full travel is about 65535, so a direction counts only beyond roughly half of it;
        // smaller movements are ignored.
        if (pad.raw.x < -32768) now |= Bit(KestPadBit::Left);
        if (pad.raw.x > 32768) now |= Bit(KestPadBit::Right);
        if (pad.raw.y < -32768) now |= Bit(KestPadBit::Up);
        if (pad.raw.y > 32768) now |= Bit(KestPadBit::Down);
        // Starts at the first button because the directions were taken from the axes above.
        for (u32 bit = KestPadBit::Button1; bit < KestPadBit::Count; ++bit) {
            // The mask keeps any mapped number within 16 buttons: 17 reads button 1.
            if (pad.raw.button[pad.joystickMap[bit] & 15]) now |= Bit(bit);
        }
    }
    // Keyboard bits are added to the joystick's, so either device can press a bit. Here the
    // directions come from the key map as well.
    if (s_block->keyboardAsPad) {
        for (u32 bit = 0; bit < KestPadBit::Count; ++bit) {
            if (s_block->keys[pad.keyMap[bit] & 0xFF] == 1) now |= Bit(bit);
        }
    }
    return now;
}

// The repeat view of one frame: a held bit repeats on its first held frame
// and then on every interval once its count has passed the delay.
u32 StepRepeat(KestPad* pad, i32 delay, i32 interval)
{
    u32 repeat = 0;
    // Reads this frame's hold view, so RefreshPads must have stored it already.
    const u32 hold = pad->view[KestPadDataKind::Hold];
    for (u32 bit = 0; bit < KestPadBit::Count; ++bit) {
        i32& count = pad->repeatCount[bit];
        if (!(hold & Bit(bit))) {
            count = 0;
            continue;
        }
        // With delay 10 and interval 5 a bit repeats at counts 0, 15, 20 and so on; 10 itself does
        // not exceed the delay. The interval must not be 0.
        if (count == 0 || (count > delay && count % interval == 0)) repeat |= Bit(bit);
        ++count;
    }
    return repeat;
}

// Moves a cursor by the pad's repeat view; `back` and `forward` are the two
// direction bits, `wrap` makes the ends meet.
u32 MoveCursor(u32 pad, i32* cursor, i32 count, u32 back, u32 forward, bool wrap)
{
    // The back direction is tested first and wins when both repeat in the same frame. `count` must
    // be at least 1: with three entries, going back from 0 wraps to 2.
    if (KestInput::GetPadData(pad, KestPadDataKind::Repeat, back)) {
        if (*cursor > 0)
            --*cursor;
        else if (wrap)
            *cursor = count - 1;
        else
            return KEST_CURSOR_NONE;
        return back;
    }
    if (KestInput::GetPadData(pad, KestPadDataKind::Repeat, forward)) {
        if (*cursor < count - 1)
            ++*cursor;
        else if (wrap)
            *cursor = 0;
        else
            return KEST_CURSOR_NONE;
        return forward;
    }
    return KEST_CURSOR_NONE;
}

}  // namespace

KestInputBlock* KestInput::Block()
{
    return s_block;
}

// A failure leaves s_block set with whatever was obtained, and Finalize releases just those parts.
// A missing keyboard or joystick is no failure.
bool KestInput::Initialize(KestInputBlock* block)
{
    KestLog::WriteHeading("KestInputクラスの初期化");
    KestLog::NewLine();
    s_block = block;
    // Cleared memory matters: a null joystick marks a pad without a device, and the masks and
    // repeat counts start at 0.
    s_block->pads = static_cast<KestPad*>(KEST_ALLOC_CLEAR(KEST_MAX_PADS * sizeof(KestPad)));
    if (!s_block->pads) {
        KestLog::WriteRed("エラー : ジョイスティック用メモリ確保に失敗");
        KestLog::NewLine();
        return false;
    }
    if (!plat::InputOpen()) {
        KestLog::WriteRed("エラー : DirectInputオブジェクトの生成に失敗");
        KestLog::NewLine();
        KestLog::WriteRed("[ DirectX8.1以降をインストールしてください ]");
        KestLog::NewLine();
        return false;
    }
    // The input object stands for the platform's input part as a whole.
    s_block->input = s_block;
    // Both need the opened input part, and the joysticks also need the pad array allocated above.
    InitKeyboard();
    InitJoysticks();
    KestLog::NewLine();
    return true;
}

void KestInput::InitKeyboard()
{
    s_block->keyboard = plat::KeyboardOpen();
    if (!s_block->keyboard) {
        KestLog::WriteRed("エラー : キーボードデバイスの生成に失敗");
        KestLog::NewLine();
        // Leaves the keyboard null; the refresh methods test for that and report no keys.
        return;
    }
    KestLog::Write("%dキー キーボード", plat::KeyboardKeyCount(s_block->keyboard));
    KestLog::NewLine();
    plat::DeviceAcquire(s_block->keyboard);
}

// Works in two passes: the first opens devices into consecutive pads, the second reads their
// capabilities and axis ranges and acquires them.
void KestInput::InitJoysticks()
{
    i32 max = plat::JoystickMaximum();
    if (max > static_cast<i32>(KEST_MAX_PADS)) max = KEST_MAX_PADS;
    s_block->joystickMax = static_cast<u32>(max);
    KestLog::Write("使用可能な最大ジョイスティック数 [%d]", max);
    KestLog::NewLine();
    s_block->joystickCount = 0;

    // Each attached device goes into the next pad record; the count is
    // tested after the device is made, as the enumeration does it.
    const i32 attached = plat::JoystickAttachedCount();
    for (i32 i = 0; i < attached && s_block->joystickCount < KEST_MAX_PADS; ++i) {
        void* device = plat::JoystickOpen(i);
        // Stops at the first device that does not open, so the opened ones fill the records
        // without gaps.
        if (!device) break;
        s_block->pads[s_block->joystickCount++].joystick = device;
        if (s_block->joystickCount >= s_block->joystickMax) break;
    }

    for (u32 p = 0; p < s_block->joystickCount; ++p) {
        KestPad* pad = &s_block->pads[p];
        plat::JoystickCaps caps;
        if (!plat::JoystickCapsOf(pad->joystick, &caps)) {
            KestLog::WriteRed("エラー : データフォーマットの設定に失敗");
            KestLog::NewLine();
            // The record keeps its place with a null device, so the pads after it keep their
            // numbers.
            ReleaseJoystick(pad);
            continue;
        }
        pad->polled = caps.polled;
        pad->forceFeedback = caps.forceFeedback;
        KestLog::Write("%s", caps.name.c_str());
        KestLog::NewLine();
        KestLog::Write("%d軸 %dボタン %dPov", caps.axes, caps.buttons, caps.povs);
        KestLog::NewLine();
        KestLog::Write("ForceFeedback　[%s]", YesNo(pad->forceFeedback));
        KestLog::NewLine();
        KestLog::Write("Polling　[%s]", YesNo(pad->polled));
        KestLog::NewLine();
        if (!plat::EnumJoystickObjects(pad->joystick, EnumAxisCallback, pad)) {
            KestLog::WriteRed("エラー : 軸の列挙に失敗");
            KestLog::NewLine();
            // The axis callback may have released the device already; the test prevents a second
            // close.
            if (pad->joystick) ReleaseJoystick(pad);
            continue;
        }
        if (pad->joystick) plat::DeviceAcquire(pad->joystick);
    }
}

void KestInput::Finalize()
{
    if (!s_block) return;
    KestLog::WriteHeading("KestInputクラスの解放");
    KestLog::NewLine();
    // Goes through the whole array rather than joystickCount, and skips it when the allocation had
    // failed.
    for (u32 p = 0; s_block->pads && p < KEST_MAX_PADS; ++p) {
        if (!s_block->pads[p].joystick) continue;
        ReleaseJoystick(&s_block->pads[p]);
        KestLog::Write("ジョイスティック用デバイスの解放 [%d]", p);
        KestLog::NewLine();
    }
    if (s_block->keyboard) {
        plat::DeviceUnacquire(s_block->keyboard);
        plat::KeyboardClose(s_block->keyboard);
        s_block->keyboard = nullptr;
        KestLog::Write("キーボード用デバイスの解放");
        KestLog::NewLine();
    }
    // Set only after InputOpen succeeded, so the close is skipped when the opening failed. Devices
    // are closed before it.
    if (s_block->input) {
        plat::InputClose();
        s_block->input = nullptr;
        KestLog::Write("DirectInputオブジェクトの解放");
        KestLog::NewLine();
    }
    // Called while s_block and the pad array are still in place.
    FreeRecords();
    if (s_block->pads) KestMemory::Free(s_block->pads);
    s_block->pads = nullptr;
    KestLog::NewLine();
    // Cleared last; from here on the public calls that test s_block do nothing.
    s_block = nullptr;
}

// The devices come before the pads because ReadPadMask uses the decoded joystick records and the
// key states of this same frame. The test here also covers RefreshJoysticks and RefreshPads, which
// make none themselves.
void KestInput::Refresh()
{
    if (!s_block || !s_block->pads) return;
    RefreshJoysticks();
    RefreshKeyboard();
    RefreshKeyEvents();
    RefreshMouse();
    RefreshPads();
}

void KestInput::RefreshJoysticks()
{
    for (u32 p = 0; p < s_block->joystickCount; ++p) {
        KestPad* pad = &s_block->pads[p];
        if (!pad->joystick) {
            std::memset(&pad->raw, 0, sizeof pad->raw);
            continue;
        }
        // Some devices update their state only when polled, so this has to come before the read.
        if (pad->polled) plat::JoystickPoll(pad->joystick);
        plat::JoystickState state;
        if (!plat::JoystickRead(pad->joystick, &state)) {
            // A failed read usually means the device was lost. It is acquired again for the next
            // frame, and this frame sees centred axes and no buttons.
            plat::DeviceAcquire(pad->joystick);
            std::memset(&pad->raw, 0, sizeof pad->raw);
            continue;
        }
        // Relies on the platform's state having the same layout as the pad's record.
        std::memcpy(&pad->raw, &state, sizeof pad->raw);
        DecodeJoystick(pad);
    }
}

// Returns KEST_KEY_COUNT after a good read and 0 otherwise.
u32 KestInput::RefreshKeyboard()
{
    if (!s_block) return 0;
    if (s_block->keyboard && plat::KeyboardRead(s_block->keyboard, s_block->keys)) {
        // The pressed state is the top bit; shifted down, it becomes the 1 that GetKeyData and
        // ReadPadMask compare with.
        for (u8& key : s_block->keys) key = key >> 7;
        return KEST_KEY_COUNT;
    }
    if (s_block->keyboard) plat::DeviceAcquire(s_block->keyboard);
    // Without this, keys held when the device was lost would stay down.
    std::memset(s_block->keys, 0, sizeof s_block->keys);
    return 0;
}

void KestInput::RefreshKeyEvents()
{
    if (!s_block || !s_block->keyboard) return;
    plat::KeyEvent events[KEST_KEY_EVENTS];
    // Holds the buffer's capacity going in and the number of events coming out.
    u32 count = KEST_KEY_EVENTS;
    if (!plat::KeyboardReadEvents(s_block->keyboard, events, &count)) {
        plat::DeviceAcquire(s_block->keyboard);
        count = 0;
    }
    for (u32 i = 0; i < count; ++i) {
        s_block->events[i] = {events[i].code, events[i].data, events[i].time, events[i].sequence,
                              events[i].application};
    }
    // The new batch replaces the old one, so events not taken before the next Refresh are gone.
    s_block->eventCount = count;
    s_block->eventRead = 0;
}

void KestInput::ClearKeyEvents()
{
    if (!s_block) return;
    s_block->eventCount = 0;
    s_block->eventRead = 0;
}

// Takes one event per call, in order, and false is returned once the batch is used up. Only a
// press, marked by 0x80, writes *keyCode; the result tests that variable itself, so callers should
// set it to 0 first.
bool KestInput::GetKeyEvent(u32* keyCode)
{
    if (!s_block || s_block->eventRead >= s_block->eventCount) return false;
    const KestKeyEvent& e = s_block->events[s_block->eventRead++];
    if (e.data & 0x80) *keyCode = e.code;
    return *keyCode != 0;
}

bool KestInput::GetKeyData(u32 keyCode)
{
    return s_block && keyCode < KEST_KEY_COUNT && s_block->keys[keyCode] == 1;
}

void KestInput::RefreshMouse()
{
    if (!s_block) return;
    KestMouseData& m = s_block->mouse;
    const bool left = plat::MouseButtonDown(0);
    const bool right = plat::MouseButtonDown(1);
    const bool center = plat::MouseButtonDown(2);
    // Compared with last frame's down flags, which are therefore overwritten only afterwards.
    m.stateLeft = MouseButtonState(left, m.downLeft);
    m.stateRight = MouseButtonState(right, m.downRight);
    m.stateCenter = MouseButtonState(center, m.downCenter);
    m.downLeft = left;
    m.downRight = right;
    m.downCenter = center;
    // A double click set between refreshes shows for exactly one frame: the latch is copied, then
    // cleared.
    m.doubleClickLeft = s_block->latchLeft;
    m.doubleClickRight = s_block->latchRight;
    m.doubleClickCenter = s_block->latchCenter;
    s_block->latchLeft = s_block->latchRight = s_block->latchCenter = 0;
    plat::MousePosition(&m.x, &m.y);
}

void KestInput::GetMouseData(KestMouseData* out)
{
    if (s_block) *out = s_block->mouse;
}

// Sums the steps as they come. RefreshMouse leaves the total alone, so a caller wanting movement
// per frame takes differences.
void KestInput::AddMouseWheel(i16 delta)
{
    if (s_block) s_block->mouse.wheel += delta;
}

// Only sets the latch; GetMouseData shows the click after the next RefreshMouse.
void KestInput::SetDoubleClickLeft()
{
    if (s_block) s_block->latchLeft = 1;
}

void KestInput::SetDoubleClickRight()
{
    if (s_block) s_block->latchRight = 1;
}

void KestInput::SetDoubleClickCenter()
{
    if (s_block) s_block->latchCenter = 1;
}

void KestInput::RefreshPads()
{
    for (u32 p = 0; p < s_block->padCount && p < KEST_MAX_PADS; ++p) {
        KestPad* pad = &s_block->pads[p];
        // Saved before the new mask is read, as every view below depends on the pair.
        pad->previous = pad->now;
        pad->now = ReadPadMask(*pad);
        pad->view[KestPadDataKind::Push] = pad->now & ~pad->previous;
        pad->view[KestPadDataKind::Pull] = pad->previous & ~pad->now;
        // A bit is held from its second frame on, so the press frame gives push only. Going from 0
        // to 1, 1 and 0 gives push, hold, then pull.
        pad->view[KestPadDataKind::Hold] = pad->previous & pad->now;
        pad->view[KestPadDataKind::Repeat] = StepRepeat(pad, s_block->repeatDelay, s_block->repeatInterval);
        // Applied to the views only. The masks and repeat counts go on underneath, so enabling a
        // button that is still down gives no new push.
        for (u32& view : pad->view) view &= ~pad->disableMask;
        // Comes last, when the pad's views are final for the frame.
        RefreshRecord(p);
    }
}

void KestInput::SetPadConfig(u32 padCount, bool keyboardAsPad, i32 repeatDelay, i32 repeatInterval)
{
    if (!s_block) return;
    s_block->padCount = padCount > KEST_MAX_PADS ? KEST_MAX_PADS : padCount;
    s_block->keyboardAsPad = keyboardAsPad;
    s_block->repeatDelay = repeatDelay;
    // An interval below 1 would divide by zero; it repeats every frame instead.
    s_block->repeatInterval = repeatInterval < 1 ? 1 : repeatInterval;
}

// Stores the number unchecked; ReadPadMask limits it when it is used.
void KestInput::SetJoystickButton(u32 pad, u32 bit, u32 button)
{
    if (KestPad* p = PadOf(pad); p && bit < KestPadBit::Count) p->joystickMap[bit] = button;
}

void KestInput::SetKeyboardButton(u32 pad, u32 bit, u32 keyCode)
{
    if (KestPad* p = PadOf(pad); p && bit < KestPadBit::Count) p->keyMap[bit] = keyCode;
}

bool KestInput::GetPadData(u32 pad, u32 kind, u32 bit)
{
    const KestPad* p = PadOf(pad);
    // The limit of 32 keeps the shift defined.
    return p && kind < 4 && bit < 32 && (p->view[kind] & Bit(bit)) != 0;
}

// Replaces a whole view, for example to feed in pad data from elsewhere. It lasts until the next
// Refresh recomputes the view, provided the pad is within the configured count.
void KestInput::SetPadData(u32 pad, u32 kind, u32 mask)
{
    if (KestPad* p = PadOf(pad); p && kind < 4) p->view[kind] = mask;
}

void KestInput::SetPadDisableMask(u32 pad, u32 mask)
{
    if (KestPad* p = PadOf(pad)) p->disableMask = mask;
}

// False for a pad without a device, though its record is still copied; a pad out of range leaves
// `out` untouched.
bool KestInput::GetJoystickData(u32 pad, KestJoystickState* out)
{
    const KestPad* p = PadOf(pad);
    if (!p) return false;
    *out = p->raw;
    return p->joystick != nullptr;
}

// Returns the direction bit that moved the cursor, or KEST_CURSOR_NONE when neither direction
// repeats this frame.
u32 KestInput::CursorUpDownLoop(u32 pad, i32* cursor, i32 count)
{
    return MoveCursor(pad, cursor, count, KestPadBit::Up, KestPadBit::Down, true);
}

u32 KestInput::CursorLeftRightLoop(u32 pad, i32* cursor, i32 count)
{
    return MoveCursor(pad, cursor, count, KestPadBit::Left, KestPadBit::Right, true);
}

// Stops at the ends: a press against one returns KEST_CURSOR_NONE, so a caller can tell it from a
// move.
u32 KestInput::CursorUpDown(u32 pad, i32* cursor, i32 count)
{
    return MoveCursor(pad, cursor, count, KestPadBit::Up, KestPadBit::Down, false);
}

u32 KestInput::CursorLeftRight(u32 pad, i32* cursor, i32 count)
{
    return MoveCursor(pad, cursor, count, KestPadBit::Left, KestPadBit::Right, false);
}
