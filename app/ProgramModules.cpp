// The program's lesson window and media engine, made by their modules beside the program.

#include "ClassWindowFactory.h"
#include "ModuleLoader.h"
#include "VideoAudio.h"

#include <mutex>

namespace
{
// Kept once the module has loaded; tried again at the next need when it could not be.
template <typename Entry>
Entry ProgramModuleEntry(Entry& cached, const char* fileName, const char* entry, const char* feature)
{
    static std::mutex s_mutex;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (cached == nullptr)
    {
        cached =
            reinterpret_cast<Entry>(ResolveProgramModuleEntry(QString::fromLatin1(fileName), entry, feature));
    }
    return cached;
}
} // namespace

QObject* CreateClassWindow(CClassManager* pManager)
{
    static decltype(&quillon_lesson_create_window) s_create = nullptr;
    auto create =
        ProgramModuleEntry(s_create, "libQuillonLesson.so", "quillon_lesson_create_window", "lesson window");
    return create != nullptr ? create(pManager) : nullptr;
}

namespace vtVideoAudio
{

std::unique_ptr<IVideoAudioVendor> CreateMediaVendor()
{
    using Create = IVideoAudioVendor* (*)();
    static Create s_create = nullptr;
    Create create =
        ProgramModuleEntry(s_create, "libQuillonMedia.so", "quillon_media_create_vendor", "media engine");
    return std::unique_ptr<IVideoAudioVendor>(create != nullptr ? create() : nullptr);
}

} // namespace vtVideoAudio
