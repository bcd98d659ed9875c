/*
 * Shows the program's text screen in an SDL window and passes the window's keys to the program.
 * The program's thread writes cells and cursor into a shared, locked copy; the window's thread
 * takes that copy at each simulated refresh and redraws when the content, a blink phase or the
 * window itself changed. Keys go the other way, from SDL events through the key decoder to the
 * keyboard. openWindow starts the window's thread and waits until it has opened the window or
 * failed; after success the thread runs until the process ends.
 */
#include "host/window/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "host/key_decoder.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal.h"  // the grid's size
#include "host/window/display_server_loss.h"
#include "host/window/vga_text.h"

namespace host {

namespace {

// renderVgaText reads 2,000 cells in rows of 80, so the grid has to be 80 x 25.
constexpr int cellCount = displayRows * displayColumns;
using Clock = std::chrono::steady_clock;

// What the program's thread hands over: the cells as the console holds them, copied at once
// under a lock the window's thread holds only to copy them out again at a scan.
class WindowDisplay {
public:
    void drawCells(const DisplayCell* cells, int firstIndex, int lastIndex)
    {
        // Both pointers are bases of the whole grid, not of the changed part, and lastIndex is
        // included. The indices are not checked: they must lie within the grid, with firstIndex at
        // most lastIndex + 1.
        std::lock_guard lock(mutex_);
        std::copy(cells + firstIndex, cells + lastIndex + 1, cells_.begin() + firstIndex);
        ++generation_;
    }
    void showCursorAt(int row, int column)
    {
        std::lock_guard lock(mutex_);
        // Rows and columns come in counted from 1 and are stored from 0. The column may be one
        // past the last, which renderVgaText draws on the last.
        cursor_ = {true, std::clamp(row, 1, displayRows) - 1,
                   std::clamp(column, 1, displayColumns + 1) - 1};
        ++generation_;
    }

    // A copy of what is shown now, if it changed since the generation given.
    bool takeIfChanged(unsigned& seen, std::array<DisplayCell, cellCount>& cells, VgaCursor& cursor)
    {
        std::lock_guard lock(mutex_);
        // The count and the content change under the same lock, so a copy always matches the
        // generation stored in seen. Several changes between two scans are taken as one.
        if (generation_ == seen) return false;
        seen = generation_;
        cells = cells_;
        cursor = cursor_;
        return true;
    }

private:
    std::mutex mutex_;
    std::array<DisplayCell, cellCount> cells_{};
    VgaCursor cursor_{};
    // Starts one ahead of the window's seen_, so that the first scan takes the cells even if
    // nothing was drawn yet.
    unsigned generation_ = 1;
};

WindowDisplay display;
// Read and set by openWindow without a lock, so openWindow is for one thread at a time.
bool opened = false;
std::thread windowThread;

SDL_Rect pictureRect(int width, int height, WindowAspect aspect)
{
    int w = 0;
    int h = 0;
    if (aspect == WindowAspect::FourByThree) {
        // The products compare the shapes without division. At 1920 x 1080, 5760 is more than
        // 4320, so the height limits: the picture is 1440 x 1080, with 240 black pixels on each
        // side.
        if (width * 3 > height * 4) {
            h = height;
            w = height * 4 / 3;
        } else {
            w = width;
            h = width * 3 / 4;
        }
    } else {
        // Whole multiples keep the pixels equal in size: 1920 x 1080 allows 2 both ways, so 1440 x
        // 800 at (240, 140).
        const int scale = std::min(width / vgaTextWidth, height / vgaTextHeight);
        if (scale >= 1) {
            w = vgaTextWidth * scale;
            // Below 720 x 400 no whole multiple fits, and the picture shrinks in proportion
            // instead: 600 x 400 gives 600 x 333.
            h = vgaTextHeight * scale;
        } else if (width * vgaTextHeight > height * vgaTextWidth) {  // smaller than 720 x 400
            h = height;
            w = height * vgaTextWidth / vgaTextHeight;
        } else {
            w = width;
            h = width * vgaTextHeight / vgaTextWidth;
        }
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

std::uint8_t modifiersOf(Uint16 mod)
{
    std::uint8_t modifiers = 0;
    // Each KMOD mask covers the left and the right key, so either one counts.
    if (mod & KMOD_SHIFT) modifiers |= shiftKey;
    if (mod & KMOD_CTRL) modifiers |= ctrlKey;
    if (mod & KMOD_ALT) modifiers |= altKey;
    return modifiers;
}

void deliver(const DecodeResult& result)
{
    // A result that is not a complete key is dropped.
    if (result.status == DecodeStatus::Key)
        deliverKeyPress(result.key.functionKey, result.key.code);
}

struct NamedKey {
    SDL_Keycode sym;
    KeyName name;
};
// F11 is absent because keyDown takes it for full screen before this table is searched.
constexpr NamedKey namedKeys[] = {
    {SDLK_F1,       KeyName::F1      },
    {SDLK_F2,       KeyName::F2      },
    {SDLK_F3,       KeyName::F3      },
    {SDLK_F4,       KeyName::F4      },
    {SDLK_F5,       KeyName::F5      },
    {SDLK_F6,       KeyName::F6      },
    {SDLK_F7,       KeyName::F7      },
    {SDLK_F8,       KeyName::F8      },
    {SDLK_F9,       KeyName::F9      },
    {SDLK_F10,      KeyName::F10     },
    {SDLK_F12,      KeyName::F12     },
    {SDLK_UP,       KeyName::Up      },
    {SDLK_DOWN,     KeyName::Down    },
    {SDLK_LEFT,     KeyName::Left    },
    {SDLK_RIGHT,    KeyName::Right   },
    {SDLK_HOME,     KeyName::Home    },
    {SDLK_END,      KeyName::End     },
    {SDLK_PAGEUP,   KeyName::PageUp  },
    {SDLK_PAGEDOWN, KeyName::PageDown},
    {SDLK_INSERT,   KeyName::Insert  },
    {SDLK_DELETE,   KeyName::Delete  },
};

// The characters of the keys that give one; text typed without Ctrl or Alt comes as text input
// instead, in the keyboard's own layout.
char32_t controlCharacterOf(SDL_Keycode sym)
{
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_ESCAPE:
            return 27;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        default:
            // 0 stands for no such character; keyDown tests for it and goes on.
            return 0;
    }
}

class Window {
public:
    explicit Window(WindowAspect aspect) : aspect_(aspect) {}

    bool open(std::string& whyNot)
    {
        // Loaded before SDL starts, so a missing font leaves nothing to undo. The Window outlives
        // a failed try, and a later one finds the font already there.
        if (!font_) {
            font_ = loadVgaFont(defaultVgaFontPath, whyNot);
            if (!font_) return false;
        }
        // The program's reader takes the signals; SDL must not take them from it.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Has to be set before the texture is made, as SDL reads it then.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            whyNot = std::string("no window: ") + SDL_GetError();
            return false;
        }
        // Only a display server's window is one a person sees; SDL would fall back on
        // drawing off screen.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr ||
            (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
            whyNot = "no window: no display server";
            SDL_Quit();
            return false;
        }
        // 720 x 540 is 4:3, so the picture fills the window without bars at its first size.
        const int pictureHeight = aspect_ == WindowAspect::FourByThree ? 540 : vgaTextHeight;
        // Should SDL give no bounds, these values stand and the scale comes out as 1.
        SDL_Rect usable{0, 0, vgaTextWidth, pictureHeight};
        SDL_GetDisplayUsableBounds(0, &usable);
        // On a usable area of 1920 x 1040, square pixels give min(2, 2) = 2, and 4:3 gives min(2,
        // 1) = 1. A smaller area still gets scale 1.
        const int scale = std::max(1, std::min(usable.w / vgaTextWidth, usable.h / pictureHeight));
        window_ =
            SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             vgaTextWidth * scale, pictureHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        // The format holds 0xRRGGBB in 32 bits, just as renderVgaText writes it, so pixels need no
        // conversion.
        if (renderer_ != nullptr)
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, vgaTextWidth, vgaTextHeight);
        // Each step runs only if the one before succeeded, so a null texture stands for a failure
        // of the window, the renderer or the texture.
        if (texture_ == nullptr) {
            whyNot = std::string("no window: ") + SDL_GetError();
            return false;
        }
        // Shown once the renderer is made: an OpenGL renderer may make the window anew.
        SDL_ShowWindow(window_);
        // The handler belongs to Xlib, so it is installed only when SDL talks to an X server.
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            endAsHangUpWhenDisplayServerGoes();
        // Without this, SDL need not send the text events from which plain typed characters are
        // taken.
        SDL_StartTextInput();
        return true;
    }

    [[noreturn]] void run()
    {
        clearThreadFloatSettings();
        const Clock::time_point start = Clock::now();
        const auto framePeriod = std::chrono::duration<double>(1.0 / vgaRefreshHz);
        long long frame = 0;
        for (;;) {
            // Each deadline is counted from the start and not from the last frame, so delays do
            // not add up.
            const auto nextFrame =
                start + std::chrono::duration_cast<Clock::duration>(framePeriod * (frame + 1));
            const auto remaining = nextFrame - Clock::now();
            // Rounded up, so that the last part of a millisecond is slept through rather than spun
            // through with a timeout of 0. A late deadline must not go negative, since SDL takes
            // -1 as waiting without limit.
            const int timeoutMs = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(remaining).count()));
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
                handle(event);
                while (SDL_PollEvent(&event) != 0) handle(event);
            }
            const auto now = Clock::now();
            // An event ended the wait early; the loop goes back to wait for the same deadline, so
            // keys do not speed up the refresh.
            if (now < nextFrame) continue;
            // Taken from the clock rather than counted up, so missed frames are skipped: 50 ms
            // after the start it is 3, and the next deadline is that of frame 4.
            frame =
                static_cast<long long>(std::chrono::duration<double>(now - start) / framePeriod);
            scan(std::chrono::duration<double>(now - start).count());
        }
    }

private:
    // One refresh: the cells read, the picture drawn again where anything it shows changed.
    void scan(double seconds)
    {
        const VgaBlink blink = vgaBlinkAt(seconds);
        // Taken before the blink test, which needs to know whether the new cursor is visible.
        const bool changed = display.takeIfChanged(seen_, cells_, cursor_);
        const bool blinkChanged = blink.charactersShown != blink_.charactersShown ||
                                  (cursor_.visible && blink.cursorShown != blink_.cursorShown);
        if (!changed && !blinkChanged && !exposed_) return;
        // When the window was merely exposed, the texture still holds the picture and is just
        // copied out again.
        if (changed || blinkChanged) {
            blink_ = blink;
            renderVgaText(cells_.data(), *font_, blink_, cursor_, pixels_.data());
            // The pitch is in bytes: 720 pixels of 4 bytes make 2,880 a row.
            SDL_UpdateTexture(texture_, nullptr, pixels_.data(), vgaTextWidth * 4);
        }
        exposed_ = false;
        int width = 0;
        int height = 0;
        // The size in real pixels, which on a high-density display is larger than the window's own
        // units.
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const SDL_Rect where = pictureRect(width, height, aspect_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        // Blackens the bars around the picture, which the copy does not touch.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &where);
        SDL_RenderPresent(renderer_);
    }

    void handle(const SDL_Event& event)
    {
        // Closing the last window brings both a close event and SDL_QUIT; this lets the loss be
        // reported once, and drops keys that come after it.
        if (lost_) return;
        switch (event.type) {
            case SDL_QUIT:
                lose();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    lose();
                else
                    exposed_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                exposed_ = true;
                break;
            case SDL_KEYDOWN:
                keyDown(event.key.keysym);
                break;
            case SDL_TEXTINPUT:
                text(event.text.text);
                break;
            default:
                break;
        }
    }

    // As a terminal that hangs up: the window goes at once, the program ends by SIGHUP.
    void lose()
    {
        lost_ = true;
        SDL_HideWindow(window_);
        reportDisplayLost();
    }

    void keyDown(const SDL_Keysym& key)
    {
        const std::uint8_t modifiers = modifiersOf(key.mod);
        const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
        // Alt must be the sole modifier with Enter; with Ctrl or Shift added, the key goes to the
        // program. F11 is taken with any modifiers.
        if (key.sym == SDLK_F11 || (enter && modifiers == altKey)) {
            fullScreen_ = !fullScreen_;
            SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            exposed_ = true;
            return;
        }
        // Named and control keys bring no text event, so they are delivered here whatever the
        // modifiers. The order matters, as each match returns and a press is delivered once.
        for (const auto& named : namedKeys) {
            if (named.sym == key.sym) return deliver(namedKeyPress(named.name, modifiers));
        }
        if (const char32_t c = controlCharacterOf(key.sym))
            return deliver(characterKeyPress(c, modifiers));
        // With Ctrl or Alt no text comes: the key's own character, as a terminal sends it.
        if ((modifiers & (ctrlKey | altKey)) != 0 && key.sym >= 0x20 && key.sym < 0x7f)
            deliver(characterKeyPress(static_cast<char32_t>(key.sym), modifiers));
    }

    void text(const char* utf8)
    {
        // keyDown has already delivered such a key, and it would otherwise arrive twice.
        if ((modifiersOf(SDL_GetModState()) & (ctrlKey | altKey)) != 0) return;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8);
        while (*p != 0) {
            const unsigned char lead = *p++;
            const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            char32_t c = more == 0 ? lead : lead & (0x3F >> more);
            // The closing zero is not a continuation byte, so a character cut short cannot carry
            // the loop past the end. C3 A9 gives 3 from the lead, then 0xE9.
            for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
            // No modifiers: Shift has already shaped the character.
            deliver(characterKeyPress(c, 0));
        }
    }

    WindowAspect aspect_;
    std::optional<VgaFont> font_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(vgaTextWidth * vgaTextHeight);
    // The window thread's own copies, so that drawing happens without holding the display's lock.
    std::array<DisplayCell, cellCount> cells_{};
    VgaCursor cursor_{};
    VgaBlink blink_{};
    // The generation last taken from the display; 0 is none yet.
    unsigned seen_ = 0;
    bool exposed_ = true;
    bool lost_ = false;
    bool fullScreen_ = false;
};

}  // namespace

WindowAspect windowAspectOfEnvironment()
{
    const char* aspect = std::getenv("QUORIVN_ASPECT");
    // Unset or any other text means square pixels; the match is exact.
    if (aspect != nullptr && std::strcmp(aspect, "4:3") == 0) return WindowAspect::FourByThree;
    return WindowAspect::SquarePixels;
}

bool openWindow(std::string& whyNot)
{
    if (opened) return true;
    std::promise<std::string> started;
    auto result = started.get_future();
    // The window's thread owns SDL from its start: SDL's video is used from one thread only.
    windowThread = std::thread([&started, aspect = windowAspectOfEnvironment()] {
        // Static, so that it lasts as long as the detached thread may use it, and a failed try
        // leaves it for the next.
        static Window window(aspect);
        std::string why;
        const bool ok = window.open(why);
        // Must come before run, which never returns, or openWindow would wait forever. An empty
        // text means success.
        started.set_value(ok ? std::string() : why);
        if (!ok) return;
        window.run();
    });
    whyNot = result.get();
    if (!whyNot.empty()) {
        // The thread has returned or is about to. It must be joined before a later try assigns
        // windowThread, since assigning over a joinable thread ends the process.
        windowThread.join();
        return false;
    }
    // It runs until the process ends.
    windowThread.detach();
    opened = true;
    return true;
}

HostServices windowServices()
{
    // Starts from the terminal's services and replaces the drawing and the cursor; members not set
    // below stay the terminal's. Cells drawn before the window opens are kept in display and
    // appear at its first scan.
    HostServices services = terminalServices();
    services.drawCells = [](const DisplayCell* cells, int firstIndex, int lastIndex) {
        display.drawCells(cells, firstIndex, lastIndex);
    };
    services.showCursorAt = [](int row, int column) { display.showCursorAt(row, column); };
    services.displayHasOwnKeys = true;
    return services;
}

}  // namespace host
