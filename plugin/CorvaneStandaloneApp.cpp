// The standalone program's application: JUCE's standalone holder and window around the
// processor, with the settings file in the instrument's own folder.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/X11QueueDrain.h"

#include <atomic>
#include <functional>
#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace zarquin
{

namespace
{

#if JUCE_LINUX || JUCE_BSD
/**
    Turns SIGINT and SIGTERM into a quit request on the message thread, so that a stop from a
    terminal or a service manager saves the state and waits for open dialogs like any other quit.
    The handler only writes a byte into a pipe, which is all a signal handler may safely do; the
    message loop watches the other end. One at a time; the handlers it replaced come back when it goes.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest) : onQuit (std::move (onQuitRequest))
    {
        int ends[2] {};
        if (::pipe (ends) != 0)
            return;
        for (const auto fd : ends)
        {
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        }
        readEnd = ends[0];
        writeEnd.store (ends[1]);

        juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int fd)
        {
            char bytes[16];
            while (::read (fd, bytes, sizeof bytes) > 0)
            {
            }
            if (onQuit)
                onQuit();
        });

        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGINT, &action, &previousInterrupt);
        ::sigaction (SIGTERM, &action, &previousTerminate);
        installed = true;
    }

    ~QuitSignals()
    {
        if (installed)
        {
            ::sigaction (SIGINT, &previousInterrupt, nullptr);
            ::sigaction (SIGTERM, &previousTerminate, nullptr);
        }
        if (readEnd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (readEnd);
            ::close (readEnd);
            ::close (writeEnd.exchange (-1));
        }
    }

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    static void handleSignal (int)
    {
        const auto savedErrno = errno;
        const char byte = 1;
        if (const auto fd = writeEnd.load(); fd >= 0)
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        errno = savedErrno;
    }

    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads it");
    static inline std::atomic<int> writeEnd { -1 };

    std::function<void()> onQuit;
    int readEnd = -1;
    bool installed = false;
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};
#endif

/**
    The standalone program: JUCE's holder (devices, processor, its state under "filterState")
    and window on a settings file of its own; with no display, the holder alone.
*/
class CorvaneStandaloneApp final : public juce::JUCEApplication
{
public:
    explicit CorvaneStandaloneApp (const juce::PropertiesFile::Options& settingsOptions)
    {
        appProperties.setStorageParameters (settingsOptions);
    }

    const juce::String getApplicationName() override           { return "Corvane"; }
    const juce::String getApplicationVersion() override        { return "0.0.1"; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    /** A holder on the user settings, which stay owned by appProperties. */
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false,
                                                               juce::String(), nullptr, noChannelConfigurations(),
                                                               false);
    }

    void initialise (const juce::String&) override
    {
       #if JUCE_LINUX || JUCE_BSD
        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
       #endif

        // Without a display the instrument still plays through its audio and MIDI devices.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            pluginHolder = createPluginHolder();
            return;
        }

        // JUCE 7's window builds its holder itself, from the same arguments createPluginHolder uses.
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                    .findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background,
                                                                     appProperties.getUserSettings(), false,
                                                                     juce::String(), nullptr, noChannelConfigurations(),
                                                                     false);
        mainWindow->setVisible (true);

        // Without it a close request that Xlib happened to read during a repaint could wait
        // for ever on a quiet display.
        queuedXEvents = std::make_unique<X11QueueDrain>();
    }

    void shutdown() override
    {
        queuedXEvents = nullptr;
       #if JUCE_LINUX || JUCE_BSD
        quitSignals = nullptr;
       #endif
        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // An open dialog or menu is dismissed first; the quit is retried once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // None: the processor's own bus layout is used.
    static juce::Array<juce::StandalonePluginHolder::PluginInOuts> noChannelConfigurations() { return {}; }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<X11QueueDrain> queuedXEvents;
   #if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<QuitSignals> quitSignals;
   #endif
};

} // namespace

} // namespace zarquin

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Corvane";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // JUCE places Linux settings relative to the home folder; an absolute path puts them beside
    // the ROM folder under the application data.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Pellwick")
                             .getChildFile ("Corvane")
                             .getFullPathName();
   #else
    options.folderName = "Pellwick\\Corvane";
   #endif

    return new zarquin::CorvaneStandaloneApp (options);
}
