// From JoinClass to the page's "InitClass" for a 50 MiB lesson package (unpacking, loading the page
// in the browser view, the bridge call), against unpacking the same package alone, in alternating
// rounds. Run it on a display (with-test-env).
#include "ArchiveExtract.h"
#include "BrowserView.h"
#include "ClassManager.h"
#include "ClassWindowHost.h"
#include "QuillonClassWindow.h"
#include "VideoAudio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

const int kFiles = 500;
// The division rounds down: 52428800 / 500 gives 104857 bytes, so the files together are 300 bytes
// short of 50 MiB.
const size_t kFileSize = 50u * 1024 * 1024 / kFiles;

// Fixed answers, so that no real account or time source takes part in the measurement.
class CBenchHost : public IClassWindowHost
{
public:
    qlonglong GetDifftime() override { return 0; }
    QString GetAccountInfo() override { return QStringLiteral("{}"); }
};

// No media engine: the lesson's tiles are not part of what is measured.
class CSilentCommunicate : public vtVideoAudio::IvtCommunicateObject
{
public:
    void SetEventWindow(vtVideoAudio::WindowHandle) override {}
    void JoinChannel(vtVideoAudio::ChannelJoinInfo) override {}
    int LeaveChannel() override { return 0; }
    int MuteLocalAudio(bool) override { return 0; }
    int MuteAllRemoteAudio(bool) override { return 0; }
    int MuteRemoteAudio(unsigned int, bool) override { return 0; }
    void EnableVolumeIndication() override {}
    int SetupRemoteVideo(vtVideoAudio::WindowHandle, unsigned int) override { return 0; }
    int MuteLocalVideo(bool) override { return 0; }
};

// Writes one regular file into the open archive. The size has to be set before the header is
// written, and the data must follow its own header.
void AddEntry(archive* a, const std::string& name, const char* data, size_t size)
{
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(size));
    archive_write_header(a, e);
    archive_write_data(a, data, size);
    archive_entry_free(e);
}

// The entry page calls "InitClass" at once; pictures and sounds (random bytes) make up the rest.
void WritePackage(const std::string& zipPath)
{
    // libarchive wants the format chosen before the output is opened.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, zipPath.c_str());
    const std::string page =
        "<!DOCTYPE html><html><body><script>QuillonClient.invokeMethod('InitClass');</script>"
        "</body></html>";
    AddEntry(a, "mainCourse/demo.html", page.data(), page.size());
    // The fixed seed gives the same package content on every run.
    std::mt19937 random(7);
    std::vector<char> data(kFileSize);
    for (int i = 0; i < kFiles; ++i)
    {
        std::generate(data.begin(), data.end(), [&random]() { return static_cast<char>(random()); });
        // Spreads the files over ten folders of 50; file 123 becomes
        // mainCourse/res/unit3/file123.png.
        AddEntry(a, "mainCourse/res/unit" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".png",
                 data.data(), data.size());
    }
    // Closing writes the zip's central directory, so the package is complete only after this.
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first and therefore destroyed last, so the folder outlives the application and the
    // window. The variable is set before any Qt code can look up the configuration path.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    // Qt requires this attribute before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    CBrowserView::PrepareEnvironment();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuillonStudent"));

    const QString courses = CClassManager::CoursesFolder();
    QDir().mkpath(courses);
    // The name carries the three numbers that JoinClass gets below, 2, 5 and 13. It is appended
    // directly, so CoursesFolder has to end with a separator.
    const std::string zip = (courses + QStringLiteral("2_5_13.zip")).toStdString();
    WritePackage(zip);

    // Declared before the window, which receives a bare pointer to it, so it is destroyed after
    // the window.
    CSilentCommunicate communicate;
    CQuillonClassWindow window(std::make_unique<CBenchHost>(), &communicate);
    QTemporaryDir alone;
    const int rounds = 5;
    double bestJoin = 1e9;
    double bestExtract = 1e9;
    for (int round = 0; round < 2 * rounds; ++round)
    {
        QElapsedTimer timer;
        timer.start();
        // Runs the pairs in alternating order, so neither kind always goes first. Rounds 0 to 9
        // are join, extract, extract, join, join, extract, extract, join, join, extract: five of
        // each.
        if ((round % 2 == 0) == (round / 2 % 2 == 0))
        {
            window.JoinClass(2, 5, 13, 1000);
            // The view becoming visible is taken as the sign that the page has called InitClass.
            // No event loop runs here, so events must be processed by hand or the page would not
            // get on.
            while (!window.BrowserView()->isVisible())
            {
                if (timer.elapsed() > 60000)
                {
                    std::fprintf(stderr, "the page never called InitClass\n");
                    return 1;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            // The time is taken before leaving the lesson, so OfflineClass is not counted. The
            // timer gives whole milliseconds, hence the division to seconds.
            bestJoin = std::min(bestJoin, timer.elapsed() / 1000.0);
            // The wait above needs the view hidden again when the next join starts, or it would
            // end at once.
            window.OfflineClass(0);
        }
        else
        {
            // A folder of its own for each round, so no extraction meets files of an earlier one;
            // all go when the temporary folder is destroyed.
            const QString folder = alone.path() + QStringLiteral("/round%1").arg(round);
            if (!ExtractArchive(QString::fromStdString(zip).toStdWString(), folder.toStdWString()))
            {
                std::fprintf(stderr, "extraction failed\n");
                return 1;
            }
            bestExtract = std::min(bestExtract, timer.elapsed() / 1000.0);
        }
    }
    std::printf("JoinClass to InitClass, 50 MiB package: %.3f s (best of %d)\n", bestJoin, rounds);
    std::printf("extraction alone of the same package:   %.3f s (best of %d)\n", bestExtract, rounds);
    // A join of 1.2 s against 1.0 s of unpacking prints 1.20, so the part above 1 is the cost of
    // everything but the extraction.
    std::printf("overhead ratio: %.2f\n", bestJoin / bestExtract);
    return 0;
}
