// The primary monitor: RandR 1.5's monitors, else Xinerama's screens, else the work area the
// window manager publishes, else the whole root window. The two extensions' requests are built
// here and sent through xcb_send_request: four requests are all the program asks of them, which
// would not pay for loading a library each at every start. Every question goes out before the
// first answer is awaited, Xinerama's too where the server has it, so that falling back to it
// costs no round trip more.

#include "monitor.h"
#include "x11.h"

#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstring>
#include <optional>
#include <vector>

namespace platform::x11 {

namespace {

xcb_extension_t randr_extension = {"RANDR", 0};
xcb_extension_t xinerama_extension = {"XINERAMA", 0};

// RandR's requests as the protocol has them (randrproto: RRQueryVersion 0, RRGetMonitors 42),
// and Xinerama's (XineramaIsActive 4, XineramaQueryScreens 5).
constexpr std::uint8_t rr_query_version = 0, rr_get_monitors = 42;
constexpr std::uint8_t xinerama_is_active = 4, xinerama_query_screens = 5;

struct RequestHeader {
    std::uint8_t major_opcode, minor_opcode;
    std::uint16_t length;  // in 4-byte units; filled in by libxcb
};

struct RRQueryVersionRequest {
    RequestHeader header;
    std::uint32_t major_version, minor_version;
};

struct RRGetMonitorsRequest {
    RequestHeader header;
    std::uint32_t window;
    std::uint8_t get_active, pad[3];
};

struct ReplyHeader {
    std::uint8_t response_type, pad;
    std::uint16_t sequence;
    std::uint32_t length;
};

struct RRQueryVersionReply {
    ReplyHeader header;
    std::uint32_t major_version, minor_version;
};

struct RRGetMonitorsReply {
    ReplyHeader header;
    std::uint32_t timestamp, monitor_count, output_count;
    std::uint8_t pad[12];
};

struct RRMonitorInfo {
    std::uint32_t name;
    std::uint8_t primary, automatic;
    std::uint16_t output_count;
    std::int16_t x, y;
    std::uint16_t width, height;
    std::uint32_t width_mm, height_mm;
    // then output_count outputs of 4 bytes
};

struct XineramaIsActiveReply {
    ReplyHeader header;
    std::uint32_t state;
};

struct XineramaQueryScreensReply {
    ReplyHeader header;
    std::uint32_t screen_count;
    std::uint8_t pad[20];
};

struct XineramaScreenInfo {
    std::int16_t x_org, y_org;
    std::uint16_t width, height;
};

static_assert(sizeof(RRGetMonitorsReply) == 32 && sizeof(RRMonitorInfo) == 24 &&
              sizeof(XineramaQueryScreensReply) == 32 && sizeof(XineramaScreenInfo) == 8);

// Sends an extension's request that has a reply; its errors come back with the reply.
template <typename Request>
unsigned send(xcb_extension_t& extension, std::uint8_t opcode, Request& request)
{
    struct iovec parts[3];  // libxcb uses the two before the request for its own header
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol{1, &extension, opcode, 0};
    return xcb_send_request(xcb(), XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// The reply, as much of it as the server sent (at least its 32 bytes), or nullptr on an error.
void* answer(unsigned sequence)
{
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(xcb(), sequence, &error);
    // An extension too old for the request answers with an error: the answer is no, the
    // program goes on.
    std::free(error);
    if (!reply && !error)
        check_connection();
    return reply;
}

bool present(xcb_extension_t& extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(xcb(), &extension);
    check_connection();
    return data && data->present;
}

std::optional<Rect> randr_primary_monitor(unsigned version, unsigned monitors)
{
    auto* list = static_cast<RRGetMonitorsReply*>(answer(monitors));
    auto* known = static_cast<RRQueryVersionReply*>(answer(version));
    std::optional<Rect> result;
    const bool new_enough =
        known && (known->major_version > 1 || (known->major_version == 1 && known->minor_version >= 5));
    if (list && new_enough) {
        const std::size_t size = 32 + std::size_t(list->header.length) * 4;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
        std::size_t at = sizeof *list;
        std::optional<RRMonitorInfo> chosen;
        for (std::uint32_t i = 0; i < list->monitor_count && at + sizeof(RRMonitorInfo) <= size; ++i) {
            RRMonitorInfo info;
            std::memcpy(&info, bytes + at, sizeof info);
            if (!chosen || (info.primary && !chosen->primary))
                chosen = info;
            at += sizeof info + 4 * std::size_t(info.output_count);
        }
        if (chosen)
            result = Rect{chosen->x, chosen->y, chosen->width, chosen->height};
    }
    std::free(list);
    std::free(known);
    return result;
}

std::optional<Rect> xinerama_first_screen(unsigned active, unsigned screens)
{
    auto* list = static_cast<XineramaQueryScreensReply*>(answer(screens));
    auto* state = static_cast<XineramaIsActiveReply*>(answer(active));
    std::optional<Rect> result;
    const std::size_t size = list ? 32 + std::size_t(list->header.length) * 4 : 0;
    if (state && state->state && list && list->screen_count > 0 && size >= 32 + sizeof(XineramaScreenInfo)) {
        XineramaScreenInfo info;
        std::memcpy(&info, reinterpret_cast<const std::uint8_t*>(list) + 32, sizeof info);
        result = Rect{info.x_org, info.y_org, info.width, info.height};
    }
    std::free(list);
    std::free(state);
    return result;
}

xcb_atom_t existing_atom(xcb_intern_atom_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    auto* answer = reply(xcb_intern_atom_reply(xcb(), cookie, &error), error);
    const xcb_atom_t atom = answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(answer);
    return atom;
}

std::vector<std::uint32_t> root_cardinals(xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    auto* property = reply(xcb_get_property_reply(xcb(), cookie, &error), error);
    std::vector<std::uint32_t> values;
    if (property && property->type == XCB_ATOM_CARDINAL && property->format == 32) {
        const auto* cardinals = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
        values.assign(cardinals, cardinals + xcb_get_property_value_length(property) / 4);
    }
    std::free(property);
    return values;
}

// Where the monitors are hidden from the program (an untrusted client, as ssh -X makes by
// default, sees neither RandR nor Xinerama), the work area of the current desktop
// (_NET_WORKAREA) is what the server still tells of the screen: the part the desktop's panels
// leave to windows. With several monitors it spans them all, as the root does. Asked only
// there, so it costs the other servers nothing.
std::optional<Rect> work_area()
{
    if (!window_manager_running())  // a manager gone may have left its work area behind
        return std::nullopt;
    xcb_connection_t* c = xcb();
    const char work_area_name[] = "_NET_WORKAREA", current_desktop_name[] = "_NET_CURRENT_DESKTOP";
    auto work_area_atom = xcb_intern_atom(c, 1, sizeof work_area_name - 1, work_area_name);
    auto current_desktop_atom = xcb_intern_atom(c, 1, sizeof current_desktop_name - 1, current_desktop_name);
    const xcb_atom_t names[] = {existing_atom(work_area_atom), existing_atom(current_desktop_atom)};
    if (names[0] == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_window_t root = connection().root;
    auto areas_cookie = xcb_get_property(c, 0, root, names[0], XCB_ATOM_CARDINAL, 0, 1024);
    std::vector<std::uint32_t> current;
    if (names[1] != XCB_ATOM_NONE)
        current = root_cardinals(xcb_get_property(c, 0, root, names[1], XCB_ATOM_CARDINAL, 0, 1));
    std::vector<std::uint32_t> areas = root_cardinals(areas_cookie);
    std::size_t desktop = current.empty() ? 0 : current[0];
    if (areas.size() < 4 * (desktop + 1))
        desktop = 0;
    if (areas.size() < 4)
        return std::nullopt;
    // CARDINALs; the place of an area is never negative.
    const auto* area = &areas[4 * desktop];
    const int width = static_cast<int>(area[2]), height = static_cast<int>(area[3]);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Rect{static_cast<int>(area[0]), static_cast<int>(area[1]), width, height};
}

}  // namespace

void ask_for_monitor_extensions()
{
    xcb_prefetch_extension_data(xcb(), &randr_extension);
    xcb_prefetch_extension_data(xcb(), &xinerama_extension);
}

}  // namespace platform::x11

namespace platform {

Rect primary_monitor()
{
    using namespace x11;
    const bool randr = present(randr_extension), xinerama = present(xinerama_extension);
    unsigned active = 0, screens = 0, version = 0, monitors = 0;
    if (xinerama) {
        RequestHeader is_active{0, 0, 0};
        RequestHeader query_screens{0, 0, 0};
        active = send(xinerama_extension, xinerama_is_active, is_active);
        screens = send(xinerama_extension, xinerama_query_screens, query_screens);
    }
    if (randr) {
        // Monitors are RandR 1.5's; asked of an older server, the request is an error.
        RRQueryVersionRequest query{{0, 0, 0}, 1, 5};
        RRGetMonitorsRequest get{{0, 0, 0}, connection().root, 1, {}};
        version = send(randr_extension, rr_query_version, query);
        monitors = send(randr_extension, rr_get_monitors, get);
    }
    std::optional<Rect> rect;
    if (randr)
        rect = randr_primary_monitor(version, monitors);
    if (xinerama) {
        std::optional<Rect> first = xinerama_first_screen(active, screens);
        if (!rect)
            rect = first;
    }
    if (rect)
        return *rect;
    if (auto area = work_area())
        return *area;
    const xcb_screen_t* screen = connection().screen;
    return Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels};
}

}  // namespace platform
