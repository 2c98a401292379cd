#include "platform/input/PlatIbus.h"

#include <dirent.h>
#include <ibus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/PlatLibrary.h"

namespace plat {
namespace {

// The framework's client library is opened at the first start of text
// input, not linked: it and the GLib libraries beneath it (with theirs)
// would load at every start of a program that never takes text. The
// versioned file names are the ones the development package's libraries
// carry, found when the build is set up.
enum ClientLibrary { kGlib, kGobject, kGio, kIbus, kClientLibraryCount };
const char* const kClientLibraryNames[kClientLibraryCount] = {KEST_SONAME_GLIB, KEST_SONAME_GOBJECT, KEST_SONAME_GIO,
                                                              KEST_SONAME_IBUS};

// Every function of those libraries this file calls, by its library.
#define KEST_IBUS_FUNCTIONS(X)                                  \
    X(kGlib, g_main_context_new)                                \
    X(kGlib, g_main_context_push_thread_default)                \
    X(kGlib, g_main_context_pop_thread_default)                 \
    X(kGlib, g_main_context_iteration)                          \
    X(kGlib, g_get_monotonic_time)                              \
    X(kGlib, g_usleep)                                          \
    X(kGlib, g_unichar_iscntrl)                                 \
    X(kGlib, g_unichar_to_utf8)                                 \
    X(kGlib, g_error_free)                                      \
    X(kGobject, g_object_unref)                                 \
    X(kGobject, g_signal_connect_data)                          \
    X(kGobject, g_signal_handlers_disconnect_matched)           \
    X(kGio, g_dbus_connection_new_for_address)                  \
    X(kGio, g_dbus_connection_new_for_address_finish)           \
    X(kGio, g_dbus_connection_close)                            \
    X(kIbus, ibus_init)                                         \
    X(kIbus, ibus_get_address)                                  \
    X(kIbus, ibus_keyval_to_unicode)                            \
    X(kIbus, ibus_bus_new_async)                                \
    X(kIbus, ibus_bus_is_connected)                             \
    X(kIbus, ibus_bus_create_input_context_async)               \
    X(kIbus, ibus_bus_create_input_context_async_finish)        \
    X(kIbus, ibus_input_context_set_capabilities)               \
    X(kIbus, ibus_input_context_focus_in)                       \
    X(kIbus, ibus_input_context_get_engine_async)               \
    X(kIbus, ibus_input_context_get_engine_async_finish)        \
    X(kIbus, ibus_input_context_process_key_event_async)        \
    X(kIbus, ibus_input_context_process_key_event_async_finish) \
    X(kIbus, ibus_input_context_reset)                          \
    X(kIbus, ibus_input_context_property_activate)              \
    X(kIbus, ibus_input_context_set_engine)                     \
    X(kIbus, ibus_engine_desc_get_name)                         \
    X(kIbus, ibus_text_get_text)                                \
    X(kIbus, ibus_text_get_attributes)                          \
    X(kIbus, ibus_attr_list_get)                                \
    X(kIbus, ibus_attribute_get_attr_type)                      \
    X(kIbus, ibus_attribute_get_start_index)                    \
    X(kIbus, ibus_attribute_get_end_index)                      \
    X(kIbus, ibus_lookup_table_get_number_of_candidates)        \
    X(kIbus, ibus_lookup_table_get_candidate)                   \
    X(kIbus, ibus_lookup_table_get_cursor_pos)                  \
    X(kIbus, ibus_lookup_table_get_page_size)                   \
    X(kIbus, ibus_property_get_key)                             \
    X(kIbus, ibus_property_get_state)                           \
    X(kIbus, ibus_property_get_sub_props)                       \
    X(kIbus, ibus_prop_list_get)

// The functions, typed by the libraries' own headers; read only once
// OpenClientLibraries said true (every call below a made context or bus).
struct ClientFunctions {
#define KEST_IBUS_FIELD(library, name) decltype(&::name) name = nullptr;
    KEST_IBUS_FUNCTIONS(KEST_IBUS_FIELD)
#undef KEST_IBUS_FIELD
};
ClientFunctions g_ibus;
const SystemFunction kClientFunctions[] = {
#define KEST_IBUS_ENTRY(library, name) {library, #name, reinterpret_cast<void**>(&g_ibus.name)},
    KEST_IBUS_FUNCTIONS(KEST_IBUS_ENTRY)
#undef KEST_IBUS_ENTRY
};
SystemFunctionTable g_clientTable(kClientLibraryNames, kClientLibraryCount, kClientFunctions,
                                  std::size(kClientFunctions));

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

// Connects a handler to an object's signal (GLib's g_signal_connect,
// through the opened library).
void Listen(gpointer instance, const char* signal, GCallback handler)
{
    g_ibus.g_signal_connect_data(instance, signal, handler, nullptr, nullptr, GConnectFlags{});
}

// Runs a piece of work with the client's own main context as the thread's
// default, so that the replies and signals it asks for come to that
// context, which only IbusPump runs.
template <typename Work>
void InContext(Work work)
{
    g_ibus.g_main_context_push_thread_default(g_context);
    work();
    g_ibus.g_main_context_pop_thread_default(g_context);
}

// Iterates the context until `done` holds or the connection time is up.
template <typename Done>
bool WaitFor(Done done)
{
    const gint64 deadline = g_ibus.g_get_monotonic_time() + gint64{kConnectLimitMs} * 1000;
    while (!done()) {
        if (g_ibus.g_get_monotonic_time() >= deadline) return false;
        if (!g_ibus.g_main_context_iteration(g_context, FALSE)) g_ibus.g_usleep(kConnectPollMs * 1000);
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
    const gunichar c = g_ibus.ibus_keyval_to_unicode(keyval);
    if (c == 0 || g_ibus.g_unichar_iscntrl(c)) return {};
    char utf8[8] = {};
    return std::string(utf8, static_cast<std::size_t>(g_ibus.g_unichar_to_utf8(c, utf8)));
}

void OnCommit(IBusInputContext*, IBusText* text, gpointer)
{
    Commit(g_ibus.ibus_text_get_text(text));
}

void OnPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, gpointer)
{
    g_state.preedit = visible ? g_ibus.ibus_text_get_text(text) : "";
    g_state.cursor = visible ? static_cast<std::int32_t>(cursor) : 0;
    g_state.clauseStart = g_state.clauseEnd = 0;
    IBusAttrList* attrs = visible ? g_ibus.ibus_text_get_attributes(text) : nullptr;
    for (guint i = 0; attrs; ++i) {
        IBusAttribute* attr = g_ibus.ibus_attr_list_get(attrs, i);
        if (!attr) break;
        // The clause being converted is the one drawn on its own background.
        if (g_ibus.ibus_attribute_get_attr_type(attr) != IBUS_ATTR_TYPE_BACKGROUND) continue;
        g_state.clauseStart = static_cast<std::int32_t>(g_ibus.ibus_attribute_get_start_index(attr));
        g_state.clauseEnd = static_cast<std::int32_t>(g_ibus.ibus_attribute_get_end_index(attr));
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
    const guint count = g_ibus.ibus_lookup_table_get_number_of_candidates(table);
    for (guint i = 0; i < count; ++i) {
        IBusText* text = g_ibus.ibus_lookup_table_get_candidate(table, i);
        g_state.candidates.emplace_back(text ? g_ibus.ibus_text_get_text(text) : "");
    }
    g_state.tableCursor = g_ibus.ibus_lookup_table_get_cursor_pos(table);
    g_state.pageSize = g_ibus.ibus_lookup_table_get_page_size(table);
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
    const char* key = g_ibus.ibus_property_get_key(prop);
    if (key && g_ibus.ibus_property_get_state(prop) == PROP_STATE_CHECKED) {
        const std::string name = key;
        const std::string menu = name.substr(0, name.find('.'));
        if (menu == "InputMode") g_state.inputMode = name;
        if (menu == "TypingMode") g_state.typingMode = name;
        if (menu == "SegmentMode") g_state.segmentMode = name;
    }
    IBusPropList* subs = walkEntries ? g_ibus.ibus_property_get_sub_props(prop) : nullptr;
    for (guint i = 0; subs; ++i) {
        IBusProperty* sub = g_ibus.ibus_prop_list_get(subs, i);
        if (!sub) break;
        NoteProperty(sub, walkEntries);
    }
}

void OnEngine(GObject*, GAsyncResult* result, gpointer)
{
    if (!g_input) return;
    IBusEngineDesc* desc = g_ibus.ibus_input_context_get_engine_async_finish(g_input, result, nullptr);
    g_state.engine = desc ? g_ibus.ibus_engine_desc_get_name(desc) : "";
    if (desc) g_ibus.g_object_unref(desc);
    Changed();
}

void AskEngine()
{
    InContext([] { g_ibus.ibus_input_context_get_engine_async(g_input, kCallTimeoutMs, nullptr, OnEngine, nullptr); });
}

void OnRegisterProperties(IBusInputContext*, IBusPropList* props, gpointer)
{
    // A new set of menus comes with a new engine.
    g_state.inputMode.clear();
    g_state.typingMode.clear();
    g_state.segmentMode.clear();
    for (guint i = 0;; ++i) {
        IBusProperty* prop = g_ibus.ibus_prop_list_get(props, i);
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
    const gboolean taken = g_ibus.ibus_input_context_process_key_event_async_finish(
        reinterpret_cast<IBusInputContext*>(source), result, &error);
    if (error) {
        g_ibus.g_error_free(error);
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
    Listen(g_input, "commit-text", G_CALLBACK(OnCommit));
    Listen(g_input, "update-preedit-text", G_CALLBACK(OnPreedit));
    Listen(g_input, "hide-preedit-text", G_CALLBACK(OnHidePreedit));
    Listen(g_input, "update-lookup-table", G_CALLBACK(OnLookupTable));
    Listen(g_input, "show-lookup-table", G_CALLBACK(OnShowLookupTable));
    Listen(g_input, "hide-lookup-table", G_CALLBACK(OnHideLookupTable));
    Listen(g_input, "register-properties", G_CALLBACK(OnRegisterProperties));
    Listen(g_input, "update-property", G_CALLBACK(OnUpdateProperty));
    Listen(g_input, "forward-key-event", G_CALLBACK(OnForwardKey));
}

void OnContextMade(GObject*, GAsyncResult* result, gpointer data)
{
    auto* made = static_cast<IBusInputContext**>(data);
    GError* error = nullptr;
    *made = g_bus ? g_ibus.ibus_bus_create_input_context_async_finish(g_bus, result, &error) : nullptr;
    if (error) g_ibus.g_error_free(error);
}

bool MakeContext(std::string* why)
{
    // The reply may come after the wait is given up: it then lands in a
    // slot that outlives this call and is dropped at the next connect.
    static IBusInputContext* made = nullptr;
    static bool answered = false;
    if (made) g_ibus.g_object_unref(made);
    made = nullptr;
    answered = false;
    InContext([] {
        g_ibus.ibus_bus_create_input_context_async(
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
        g_ibus.ibus_input_context_set_capabilities(g_input, kCapabilities);
        g_ibus.ibus_input_context_focus_in(g_input);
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
        g_ibus.g_dbus_connection_new_for_address(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr,
            [](GObject*, GAsyncResult* result, gpointer) {
                GDBusConnection* probe = g_ibus.g_dbus_connection_new_for_address_finish(result, nullptr);
                answer = probe ? 1 : -1;
                if (!probe) return;
                g_ibus.g_dbus_connection_close(probe, nullptr, nullptr, nullptr);
                g_ibus.g_object_unref(probe);
            },
            nullptr);
    });
    return WaitFor([] { return answer != 0; }) && answer > 0;
}

// Whether a file in `folder` may name the daemon's address: false only
// when the folder is missing or holds nothing.
bool MayHoldAddress(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return errno != ENOENT && errno != ENOTDIR;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    closedir(dir);
    return any;
}

// Whether the daemon's address can be found at all: the environment names
// it or its file, or the framework's address folder in the user's
// configuration folder holds a file. Where none of them is there no daemon
// can be reached, and the client's libraries are not opened for nothing;
// anything this cannot tell is left to the client library to look at.
bool AddressMayBeFound()
{
    if (std::getenv("IBUS_ADDRESS") || std::getenv("IBUS_ADDRESS_FILE")) return true;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return true;  // the library finds the home folder its own way
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return MayHoldAddress(std::string(home) + "/.config/ibus/bus") ||
           (config && *config && MayHoldAddress(std::string(config) + "/ibus/bus"));
}

constexpr char kNoAddress[] = "no daemon address (IBUS_ADDRESS, or the framework's address file)";

}  // namespace

bool IbusConnect(const IbusSink& sink, std::string* why)
{
    if (IbusConnected()) return true;
    IbusDisconnect();
    g_sink = sink;
    if (!AddressMayBeFound()) {
        *why = kNoAddress;
        return false;
    }
    if (!LoadSystemFunctions(g_clientTable)) {
        *why = "the framework's client library cannot be opened (" + LastLibraryError() + ")";
        return false;
    }
    g_ibus.ibus_init();
    const char* address = g_ibus.ibus_get_address();
    if (!address) {
        *why = kNoAddress;
        return false;
    }
    if (!g_context) g_context = g_ibus.g_main_context_new();
    if (!Reachable(address)) {
        *why = "nothing answers at the daemon's address";
        return false;
    }
    InContext([] { g_bus = g_ibus.ibus_bus_new_async(); });
    if (!WaitFor([] { return g_ibus.ibus_bus_is_connected(g_bus); })) {
        *why = "the daemon did not answer";
        IbusDisconnect();
        return false;
    }
    InContext([] { Listen(g_bus, "disconnected", G_CALLBACK(OnDisconnected)); });
    if (!MakeContext(why)) {
        IbusDisconnect();
        return false;
    }
    return true;
}

bool IbusConnected()
{
    return g_input && g_bus && g_ibus.ibus_bus_is_connected(g_bus);
}

void IbusDisconnect()
{
    if (g_input) {
        g_ibus.g_signal_handlers_disconnect_matched(g_input, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_ibus.g_object_unref(g_input);
    }
    g_input = nullptr;
    if (g_bus) {
        g_ibus.g_signal_handlers_disconnect_matched(g_bus, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_ibus.g_object_unref(g_bus);
    }
    g_bus = nullptr;
    g_state = IbusState{};
}

void IbusPump()
{
    if (!g_context) return;
    for (int i = 0; i < kPumpDispatchLimit && g_ibus.g_main_context_iteration(g_context, FALSE); ++i) {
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
        g_ibus.ibus_input_context_process_key_event_async(g_input, keyval, 0, state, kCallTimeoutMs, nullptr, OnKeyDone,
                                                          call);
    });
}

void IbusReset()
{
    if (IbusConnected()) InContext([] { g_ibus.ibus_input_context_reset(g_input); });
}

void IbusActivateProperty(const char* name)
{
    if (IbusConnected())
        InContext([&] { g_ibus.ibus_input_context_property_activate(g_input, name, PROP_STATE_CHECKED); });
}

void IbusSetEngine(const char* name)
{
    if (IbusConnected()) InContext([&] { g_ibus.ibus_input_context_set_engine(g_input, name); });
}

}  // namespace plat
