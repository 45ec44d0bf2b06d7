#include "calc/terminal.h"

#ifdef _WIN32

namespace numora {

// The Windows console edits its own lines; numora-calc reads them as a stream there.
std::unique_ptr<TerminalInput> openTerminalInput() { return nullptr; }

} // namespace numora

#else

#include "util/limits.h"

#include <histedit.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string_view>

namespace numora {

namespace {

constexpr int historyLines = 1000;

const char* prompt(EditLine*) { return "> "; }

struct EditorEnd {
    void operator()(EditLine* editor) const noexcept { el_end(editor); }
};
struct HistoryEnd {
    void operator()(History* history) const noexcept { history_end(history); }
};

class EditedInput final : public TerminalInput {
public:
    explicit EditedInput(FILE* screen)
        : screen_(screen), history_(history_init()),
          editor_(el_init("numora-calc", stdin, screen, stderr))
    {
        if (!ready())
            return;
        HistEvent event;
        ::history(history_.get(), &event, H_SETSIZE, historyLines);
        ::history(history_.get(), &event, H_SETUNIQUE, 1);
        el_set(editor_.get(), EL_EDITOR, "emacs");
        el_set(editor_.get(), EL_PROMPT, prompt);
        el_set(editor_.get(), EL_HIST, ::history, history_.get());
        // The terminal is put back as it was when a signal ends the program.
        el_set(editor_.get(), EL_SIGNAL, 1);
        // The user's own key bindings (~/.editrc), as other libedit programs read them.
        el_source(editor_.get(), nullptr);
    }

    bool ready() const { return history_ && editor_; }

    LineReader::Got next(std::string& line) override
    {
        line.clear();
        int count = 0;
        const char* typed = el_gets(editor_.get(), &count);
        if (!typed || count <= 0) {
            // Ctrl-D leaves the cursor after the prompt; the shell's comes on a line of its own.
            std::fputs("\n", screen_);
            std::fflush(screen_);
            return LineReader::Got::end;
        }
        std::string_view text(typed, static_cast<std::size_t>(count));
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos)
            text = text.substr(0, zero);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.size() > maxLineBytes)
            return LineReader::Got::tooLong;
        line.assign(text);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            HistEvent event;
            ::history(history_.get(), &event, H_ENTER, line.c_str());
        }
        return LineReader::Got::line;
    }

private:
    FILE* screen_;
    std::unique_ptr<History, HistoryEnd> history_;
    std::unique_ptr<EditLine, EditorEnd> editor_;
};

} // namespace

std::unique_ptr<TerminalInput> openTerminalInput()
{
    if (!::isatty(STDIN_FILENO))
        return nullptr;
    // The prompt and the line being edited go where the user sees them: standard output,
    // or standard error when the answers go to a file. With neither a terminal, nothing
    // would show the editing, and the input is read as a stream.
    FILE* screen = ::isatty(STDOUT_FILENO) ? stdout : ::isatty(STDERR_FILENO) ? stderr : nullptr;
    if (!screen)
        return nullptr;
    // The editor counts the columns of what is typed in the terminal's own encoding.
    std::setlocale(LC_CTYPE, "");
    auto input = std::make_unique<EditedInput>(screen);
    if (!input->ready())
        return nullptr;
    return input;
}

} // namespace numora

#endif
