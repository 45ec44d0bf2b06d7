// The numora program's application: the one factory WinMain takes it from.
#include "app/mainapp.h"
#include "framework/winmain.h"

#include <memory>

namespace numora {

namespace {

class Numora final : public Application {
public:
    std::optional<int> answerCommandLine(const Arguments& args) override
    {
        return answerOptions(args);
    }
    IMainWindow* createMainWindow() override
    {
        window_ = std::make_unique<MainApp>();
        return window_.get();
    }

private:
    std::unique_ptr<MainApp> window_;
};

} // namespace

std::unique_ptr<Application> makeApplication() { return std::make_unique<Numora>(); }

} // namespace numora
