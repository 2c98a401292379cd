#include "platform/input/PlatIbus.h"

#include <ibus.h>

namespace plat {
namespace {

// Every call to the daemon gives up after this (the calls are answered
// through the pump, so the limit never holds the pump up); a connection
// that is not made within kConnectLimitMs is given up too.
constexpr gint kCallTimeoutMs = 2000;
constexpr int kConnectLimitMs = 1000;
constexpr int kConnectPollMs = 2;
// Dispatches per pump: enough for a burst of signals, never a loop.
constexpr int kPumpDispatchLimit = 256;
constexpr char kClientName[] = "kest";
constexpr guint kCapabilities = IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_LOOKUP_TABLE | IBUS_CAP_PROPERTY | IBUS_CAP_FOCUS;

GMainContext* g_context = nullptr;
IBusBus* g_bus = nullptr;
IBusInputContext* g_input = nullptr;
IbusSink g_sink;
IbusState g_state;

void Changed()
{
    if (g_sink.changed) g_sink.changed();
}

void Commit(const std::string& utf8)
{
    if (g_sink.commit && !utf8.empty()) g_sink.commit(utf8);
}

// Runs a piece of work with the client's own main context as the thread's
// default, so that the replies and signals it asks for come to that
// context, which only IbusPump runs.
template <typename Work>
void InContext(Work work)
{
    g_main_context_push_thread_default(g_context);
    work();
    g_main_context_pop_thread_default(g_context);
}

// Iterates the context until `done` holds or the connection time is up.
template <typename Done>
bool WaitFor(Done done)
{
    const gint64 deadline = g_get_monotonic_time() + gint64{kConnectLimitMs} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() >= deadline) return false;
        if (!g_main_context_iteration(g_context, FALSE)) g_usleep(kConnectPollMs * 1000);
    }
    return true;
}

// The text of a key the engine did not take, as the program's character
// messages carry it.
std::string KeyText(guint keyval)
{
    switch (keyval) {
        case IBUS_KEY_Return:
        case IBUS_KEY_KP_Enter:
            return "\r";
        case IBUS_KEY_BackSpace:
            return "\b";
        case IBUS_KEY_Escape:
            return "\x1b";
        case IBUS_KEY_Tab:
            return "\t";
        default:
            break;
    }
    const gunichar c = ibus_keyval_to_unicode(keyval);
    if (c == 0 || g_unichar_iscntrl(c)) return {};
    char utf8[8] = {};
    return std::string(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
}

void OnCommit(IBusInputContext*, IBusText* text, gpointer)
{
    Commit(ibus_text_get_text(text));
}

void OnPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, gpointer)
{
    g_state.preedit = visible ? ibus_text_get_text(text) : "";
    g_state.cursor = visible ? static_cast<std::int32_t>(cursor) : 0;
    g_state.clauseStart = g_state.clauseEnd = 0;
    IBusAttrList* attrs = visible ? ibus_text_get_attributes(text) : nullptr;
    for (guint i = 0; attrs; ++i) {
        IBusAttribute* attr = ibus_attr_list_get(attrs, i);
        if (!attr) break;
        // The clause being converted is the one drawn on its own background.
        if (ibus_attribute_get_attr_type(attr) != IBUS_ATTR_TYPE_BACKGROUND) continue;
        g_state.clauseStart = static_cast<std::int32_t>(ibus_attribute_get_start_index(attr));
        g_state.clauseEnd = static_cast<std::int32_t>(ibus_attribute_get_end_index(attr));
        break;
    }
    Changed();
}

void OnHidePreedit(IBusInputContext*, gpointer)
{
    g_state.preedit.clear();
    g_state.cursor = g_state.clauseStart = g_state.clauseEnd = 0;
    Changed();
}

void OnLookupTable(IBusInputContext*, IBusLookupTable* table, gboolean visible, gpointer)
{
    g_state.tableVisible = visible;
    g_state.candidates.clear();
    const guint count = ibus_lookup_table_get_number_of_candidates(table);
    for (guint i = 0; i < count; ++i) {
        IBusText* text = ibus_lookup_table_get_candidate(table, i);
        g_state.candidates.emplace_back(text ? ibus_text_get_text(text) : "");
    }
    g_state.tableCursor = ibus_lookup_table_get_cursor_pos(table);
    g_state.pageSize = ibus_lookup_table_get_page_size(table);
    Changed();
}

void OnHideLookupTable(IBusInputContext*, gpointer)
{
    g_state.tableVisible = false;
    g_state.candidates.clear();
    g_state.tableCursor = g_state.pageSize = 0;
    Changed();
}

void OnShowLookupTable(IBusInputContext*, gpointer)
{
    g_state.tableVisible = !g_state.candidates.empty();
    Changed();
}

// A checked radio entry of a mode menu names the menu's mode: the menu is
// the entry's key up to its dot. An engine checks the entry it switches to
// without unchecking the others (radio behaviour is the panel's), so only
// a list of menus just registered is walked for checked entries; an
// updated entry is the mode it names.
void NoteProperty(IBusProperty* prop, bool walkEntries)
{
    const char* key = ibus_property_get_key(prop);
    if (key && ibus_property_get_state(prop) == PROP_STATE_CHECKED) {
        const std::string name = key;
        const std::string menu = name.substr(0, name.find('.'));
        if (menu == "InputMode") g_state.inputMode = name;
        if (menu == "TypingMode") g_state.typingMode = name;
        if (menu == "SegmentMode") g_state.segmentMode = name;
    }
    IBusPropList* subs = walkEntries ? ibus_property_get_sub_props(prop) : nullptr;
    for (guint i = 0; subs; ++i) {
        IBusProperty* sub = ibus_prop_list_get(subs, i);
        if (!sub) break;
        NoteProperty(sub, walkEntries);
    }
}

void OnEngine(GObject*, GAsyncResult* result, gpointer)
{
    if (!g_input) return;
    IBusEngineDesc* desc = ibus_input_context_get_engine_async_finish(g_input, result, nullptr);
    g_state.engine = desc ? ibus_engine_desc_get_name(desc) : "";
    if (desc) g_object_unref(desc);
    Changed();
}

void AskEngine()
{
    InContext([] { ibus_input_context_get_engine_async(g_input, kCallTimeoutMs, nullptr, OnEngine, nullptr); });
}

void OnRegisterProperties(IBusInputContext*, IBusPropList* props, gpointer)
{
    // A new set of menus comes with a new engine.
    g_state.inputMode.clear();
    g_state.typingMode.clear();
    g_state.segmentMode.clear();
    for (guint i = 0;; ++i) {
        IBusProperty* prop = ibus_prop_list_get(props, i);
        if (!prop) break;
        NoteProperty(prop, true);
    }
    AskEngine();
    Changed();
}

void OnUpdateProperty(IBusInputContext*, IBusProperty* prop, gpointer)
{
    NoteProperty(prop, false);
    Changed();
}

void OnForwardKey(IBusInputContext*, guint keyval, guint, guint state, gpointer)
{
    if (!(state & IBUS_RELEASE_MASK)) Commit(KeyText(keyval));
}

void GiveWay()
{
    IbusDisconnect();
    if (g_sink.lost) g_sink.lost();
}

void OnDisconnected(IBusBus*, gpointer)
{
    GiveWay();
}

struct KeyCall {
    guint keyval;
    guint state;
};

void OnKeyDone(GObject* source, GAsyncResult* result, gpointer data)
{
    const KeyCall key = *static_cast<KeyCall*>(data);
    delete static_cast<KeyCall*>(data);
    GError* error = nullptr;
    const gboolean taken =
        ibus_input_context_process_key_event_async_finish(IBUS_INPUT_CONTEXT(source), result, &error);
    if (error) {
        g_error_free(error);
        // No answer in time: the daemon hangs, and whether it took the
        // key is unknown, so the key is dropped rather than typed twice,
        // and the system's text input takes the keys from here on.
        if (IbusConnected()) GiveWay();
        return;
    }
    // A key the engine did not take is typed as it is.
    if (!taken && !(key.state & IBUS_RELEASE_MASK)) Commit(KeyText(key.keyval));
}

void ConnectSignals()
{
    g_signal_connect(g_input, "commit-text", G_CALLBACK(OnCommit), nullptr);
    g_signal_connect(g_input, "update-preedit-text", G_CALLBACK(OnPreedit), nullptr);
    g_signal_connect(g_input, "hide-preedit-text", G_CALLBACK(OnHidePreedit), nullptr);
    g_signal_connect(g_input, "update-lookup-table", G_CALLBACK(OnLookupTable), nullptr);
    g_signal_connect(g_input, "show-lookup-table", G_CALLBACK(OnShowLookupTable), nullptr);
    g_signal_connect(g_input, "hide-lookup-table", G_CALLBACK(OnHideLookupTable), nullptr);
    g_signal_connect(g_input, "register-properties", G_CALLBACK(OnRegisterProperties), nullptr);
    g_signal_connect(g_input, "update-property", G_CALLBACK(OnUpdateProperty), nullptr);
    g_signal_connect(g_input, "forward-key-event", G_CALLBACK(OnForwardKey), nullptr);
}

void OnContextMade(GObject*, GAsyncResult* result, gpointer data)
{
    auto* made = static_cast<IBusInputContext**>(data);
    GError* error = nullptr;
    *made = g_bus ? ibus_bus_create_input_context_async_finish(g_bus, result, &error) : nullptr;
    if (error) g_error_free(error);
}

bool MakeContext(std::string* why)
{
    // The reply may come after the wait is given up: it then lands in a
    // slot that outlives this call and is dropped at the next connect.
    static IBusInputContext* made = nullptr;
    static bool answered = false;
    if (made) g_object_unref(made);
    made = nullptr;
    answered = false;
    InContext([] {
        ibus_bus_create_input_context_async(
            g_bus, kClientName, kCallTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                OnContextMade(source, result, data);
                answered = true;
            },
            &made);
    });
    if (!WaitFor([] { return answered; }) || !made) {
        *why = "the daemon made no input context";
        return false;
    }
    g_input = made;
    made = nullptr;
    InContext([] {
        ConnectSignals();
        ibus_input_context_set_capabilities(g_input, kCapabilities);
        ibus_input_context_focus_in(g_input);
    });
    AskEngine();
    return true;
}

// Whether the daemon's address takes a connection: a refused one is known
// at once, where the framework's own connection would only never come.
// The answer may come after the wait is given up: it lands in storage
// that outlives the call.
bool Reachable(const char* address)
{
    static int answer = 0;  // 0: none yet, 1: connected, -1: refused
    answer = 0;
    InContext([&] {
        g_dbus_connection_new_for_address(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr,
            [](GObject*, GAsyncResult* result, gpointer) {
                GDBusConnection* probe = g_dbus_connection_new_for_address_finish(result, nullptr);
                answer = probe ? 1 : -1;
                if (!probe) return;
                g_dbus_connection_close(probe, nullptr, nullptr, nullptr);
                g_object_unref(probe);
            },
            nullptr);
    });
    return WaitFor([] { return answer != 0; }) && answer > 0;
}

}  // namespace

bool IbusConnect(const IbusSink& sink, std::string* why)
{
    if (IbusConnected()) return true;
    IbusDisconnect();
    g_sink = sink;
    ibus_init();
    const char* address = ibus_get_address();
    if (!address) {
        *why = "no daemon address (IBUS_ADDRESS, or the framework's address file)";
        return false;
    }
    if (!g_context) g_context = g_main_context_new();
    if (!Reachable(address)) {
        *why = "nothing answers at the daemon's address";
        return false;
    }
    InContext([] { g_bus = ibus_bus_new_async(); });
    if (!WaitFor([] { return ibus_bus_is_connected(g_bus); })) {
        *why = "the daemon did not answer";
        IbusDisconnect();
        return false;
    }
    InContext([] { g_signal_connect(g_bus, "disconnected", G_CALLBACK(OnDisconnected), nullptr); });
    if (!MakeContext(why)) {
        IbusDisconnect();
        return false;
    }
    return true;
}

bool IbusConnected()
{
    return g_input && g_bus && ibus_bus_is_connected(g_bus);
}

void IbusDisconnect()
{
    if (g_input) {
        g_signal_handlers_disconnect_matched(g_input, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_object_unref(g_input);
    }
    g_input = nullptr;
    if (g_bus) {
        g_signal_handlers_disconnect_matched(g_bus, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_object_unref(g_bus);
    }
    g_bus = nullptr;
    g_state = IbusState{};
}

void IbusPump()
{
    if (!g_context) return;
    for (int i = 0; i < kPumpDispatchLimit && g_main_context_iteration(g_context, FALSE); ++i) {
    }
}

const IbusState& IbusCurrent()
{
    return g_state;
}

void IbusKey(std::uint32_t keyval, std::uint32_t state)
{
    if (!IbusConnected()) return;
    auto* call = new KeyCall{keyval, state};
    InContext([&] {
        ibus_input_context_process_key_event_async(g_input, keyval, 0, state, kCallTimeoutMs, nullptr, OnKeyDone, call);
    });
}

void IbusReset()
{
    if (IbusConnected()) InContext([] { ibus_input_context_reset(g_input); });
}

void IbusActivateProperty(const char* name)
{
    if (IbusConnected()) InContext([&] { ibus_input_context_property_activate(g_input, name, PROP_STATE_CHECKED); });
}

void IbusSetEngine(const char* name)
{
    if (IbusConnected()) InContext([&] { ibus_input_context_set_engine(g_input, name); });
}

}  // namespace plat
