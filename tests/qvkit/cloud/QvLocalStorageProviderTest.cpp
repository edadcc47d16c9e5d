/*
 * These tests pin down how the provider that keeps files in a folder on disk behaves: where the
 * bytes land, which paths it turns down, and the exact messages it gives. Unlike the OneDrive
 * provider, it calls back before the call returns, so no test here runs a message loop. The
 * fixture gives each test a new temporary home and a new provider. Tests mostly act through the
 * upload and download helpers, then look at the disk with juce::File to see that the answer and
 * the real files agree.
 */
#include "CloudTestSupport.h"

#include "qvkit/cloud/QvLocalStorageProvider.h"

using namespace cloud_test;
using qvkit::QvLocalStorageProvider;

namespace
{
    class LocalStorageTest : public ::testing::Test
    {
    protected:
        // Declared before the provider because members are built in order and destroyed in
        // reverse: the temporary home is in place before the provider is made and outlives it.
        zarquin::test::TemporaryHome home;
        // The constructor's text only comes back from getStoragePath. It does not choose the
        // folder: files go under defaultFolder() until setBaseDirectory names another one.
        std::shared_ptr<QvLocalStorageProvider> local = std::make_shared<QvLocalStorageProvider> ("configured/path");

        ActionResult upload (const juce::String& path, const std::string& bytes)
        {
            ActionResult result;
            local->uploadFile (path, block (bytes), collect (result));
            // The result is copied out right after this line, so a later answer would be lost. A
            // count of exactly 1 catches a late callback as well as a repeated one.
            EXPECT_EQ (result.calls, 1) << "answered before the call returned";
            return result;
        }

        DownloadResult download (const juce::String& path)
        {
            DownloadResult result;
            local->downloadFile (path, collect (result));
            EXPECT_EQ (result.calls, 1) << "answered before the call returned";
            return result;
        }

        juce::File defaultFolder() const
        {
            return juce::File ((home.applicationData() / "OmbrialLocal").string());
        }
    };
}

TEST_F (LocalStorageTest, StoresAndReadsBackBytesUnderTheDefaultFolder)
{
    // The length is given because the first byte is NUL; without it the string would be empty.
    // Bytes such as 0x80 and 0xFF are not valid UTF-8 here, so a detour through text would damage
    // them.
    const std::string bytes ("\x00\x80\xFF\xF0\x01\xF7", 6);
    const auto stored = upload ("sounds/bank/one.syx", bytes);
    EXPECT_TRUE (stored.ok);
    EXPECT_EQ (stored.message, "");
    EXPECT_TRUE (defaultFolder().getChildFile ("sounds/bank/one.syx").existsAsFile());
    EXPECT_EQ (local->getStorageDirectory(), defaultFolder());
    EXPECT_EQ (local->getStoragePath(), "configured/path");

    const auto read = download ("sounds/bank/one.syx");
    EXPECT_TRUE (read.ok);
    EXPECT_EQ (read.data, bytes);

    // By id is by path.
    DownloadResult byId;
    local->downloadFileById ("sounds/bank/one.syx", collect (byId));
    EXPECT_TRUE (byId.ok);
    EXPECT_EQ (byId.data, bytes);

    // A folder is not a file.
    EXPECT_EQ (download ("sounds/bank").message, "File not found.");
    EXPECT_EQ (download ("missing.syx").message, "File not found.");
}

TEST_F (LocalStorageTest, EmptyDataDeletesTheStoredFile)
{
    ASSERT_TRUE (upload ("x.syx", "abc").ok);
    // Zero bytes count as a successful upload that removes the file. The later download therefore
    // fails with "File not found." instead of succeeding with empty data.
    const auto emptied = upload ("x.syx", "");
    EXPECT_TRUE (emptied.ok);
    EXPECT_EQ (emptied.message, "");

    const auto read = download ("x.syx");
    EXPECT_FALSE (read.ok);
    EXPECT_EQ (read.message, "File not found.");
    EXPECT_TRUE (read.data.empty());
}

TEST_F (LocalStorageTest, ABaseDirectoryMovesTheFilesAndAnEmptyOneMovesThemBack)
{
    const juce::File base (home.makeFolder ("elsewhere").string());
    local->setBaseDirectory (base);
    ASSERT_TRUE (upload ("a.syx", "1").ok);
    EXPECT_TRUE (base.getChildFile ("a.syx").existsAsFile());

    // An empty juce::File stands for "no base directory", which brings the default folder back.
    local->setBaseDirectory ({});
    ASSERT_TRUE (upload ("b.syx", "2").ok);
    EXPECT_TRUE (defaultFolder().getChildFile ("b.syx").existsAsFile());
}

TEST_F (LocalStorageTest, UploadToFolderJoinsFolderAndNameTheSameWayForEverySeparator)
{
    for (const auto* folder : { "set", "set/", "set\\" })
    {
        bool ok = false;
        // All three spellings must reach the same file, set/one.syx. The folder text doubles as
        // the content, so reading it back proves that this pass wrote the file and not an earlier
        // one. The trailing backslash is accepted here, although a backslash inside an upload path
        // is refused.
        local->uploadFileToFolder ("one.syx", block (folder), folder, [&ok] (bool result, juce::String) { ok = result; });
        EXPECT_TRUE (ok) << folder;
        EXPECT_EQ (defaultFolder().getChildFile ("set/one.syx").loadFileAsString(), folder);
    }

    bool ok = false;
    // An empty folder name means the top of the storage folder.
    local->uploadFileToFolder ("top.syx", block ("t"), "", [&ok] (bool result, juce::String) { ok = result; });
    EXPECT_TRUE (ok);
    EXPECT_TRUE (defaultFolder().getChildFile ("top.syx").existsAsFile());
}

TEST_F (LocalStorageTest, PathsThatWouldLeaveTheStorageFolderAreRefused)
{
    const juce::File outside (home.makeFolder ("outside").string());
    // A real file outside storage makes an escape visible both ways: a download would return its
    // text, and an upload would change it.
    ASSERT_TRUE (outside.getChildFile ("secret.txt").replaceWithText ("secret"));
    const auto storage = local->getStorageDirectory();
    ASSERT_TRUE (storage.createDirectory().wasOk());

    const auto absolute = outside.getChildFile ("secret.txt").getFullPathName();
    // The list covers climbing out, absolute paths, a leading tilde, backslashes and the empty
    // path. For example, "a/b/../../../outside/secret.txt" goes down two folders and up three, so
    // it ends one level above storage.
    const juce::String hostile[] = {
        "../outside/secret.txt", "a/../../outside/secret.txt", "a/b/../../../outside/secret.txt", "..",
        absolute, "~/outside/secret.txt", "~", "a\\..\\..\\x", "a\\b", "",
    };

    for (const auto& path : hostile)
    {
        const auto read = download (path);
        EXPECT_FALSE (read.ok) << path;
        // The message repeats the path unchanged, so the empty path gives "Invalid path: " with
        // nothing after it.
        EXPECT_EQ (read.message, "Invalid path: " + path.toStdString());
        EXPECT_TRUE (read.data.empty());

        const auto written = upload (path, "overwritten");
        EXPECT_FALSE (written.ok) << path;
        EXPECT_EQ (written.message, "Invalid path: " + path.toStdString());
    }

    EXPECT_EQ (outside.getChildFile ("secret.txt").loadFileAsString(), "secret");

    // A NUL ends a juce::String, so the text after it never reaches the file system.
    const char withNul[] = "inside.syx\0/../../outside/secret.txt";
    // sizeof also counts the closing NUL, so the -1 ends the range just after the last real
    // character. JUCE is thus handed the text on both sides of the embedded NUL.
    const auto cut = juce::String (juce::CharPointer_UTF8 (withNul), juce::CharPointer_UTF8 (withNul + sizeof (withNul) - 1));
    EXPECT_TRUE (upload (cut, "nul").ok);
    EXPECT_EQ (storage.getChildFile ("inside.syx").loadFileAsString(), "nul");
    EXPECT_EQ (outside.getChildFile ("secret.txt").loadFileAsString(), "secret");

    // Names that only look like those are fine.
    for (const auto* path : { "a..b.syx", "..hidden", "dir/x~.syx", "./here.syx", "a/./b.syx" })
        EXPECT_TRUE (upload (path, "ok").ok) << path;
}

TEST_F (LocalStorageTest, FailuresNameWhatFailed)
{
    // The storage folder cannot be made where a file stands.
    const juce::File blocker (home.makeFolder ("blocked").string());
    // The base is set while nothing exists at that path and the file is put there afterwards, so
    // the failure has to be noticed by the upload itself.
    local->setBaseDirectory (blocker.getChildFile ("file-not-folder"));
    ASSERT_TRUE (blocker.getChildFile ("file-not-folder").replaceWithText ("x"));
    EXPECT_EQ (upload ("a.syx", "1").message, "Failed to create local storage directory.");

    // Nor a sub-folder where a file stands.
    local->setBaseDirectory (blocker);
    ASSERT_TRUE (blocker.getChildFile ("plain").replaceWithText ("x"));
    // The message names the folder that could not be made, not the file being uploaded.
    EXPECT_EQ (upload ("plain/a.syx", "1").message, "Could not create directory: " + blocker.getChildFile ("plain").getFullPathName().toStdString());

    // A file cannot be written over a folder that holds files, nor into a folder without write access.
    ASSERT_TRUE (blocker.getChildFile ("folder/inner.syx").create().wasOk());
    EXPECT_EQ (upload ("folder", "1").message, "Failed to write to local file.");
    // The failed write must not have cleared the folder out of its way first.
    EXPECT_TRUE (blocker.getChildFile ("folder/inner.syx").existsAsFile());

    // Root ignores permission bits, so the write would succeed and the expected failure would
    // never come.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (blocker.getChildFile ("locked").createDirectory().wasOk());
        ::chmod (blocker.getChildFile ("locked").getFullPathName().toRawUTF8(), 0500);
        // EXPECT rather than ASSERT, so that a failure here still reaches the line that gives
        // write access back.
        EXPECT_EQ (upload ("locked/a.syx", "1").message, "Failed to write to local file.");
        ::chmod (blocker.getChildFile ("locked").getFullPathName().toRawUTF8(), 0700);
    }
}

TEST_F (LocalStorageTest, TheFixedAnswers)
{
    EXPECT_EQ (local->getAuthStatus(), qvkit::QvCloudStorageProvider::AuthStatus::Authenticated);
    EXPECT_EQ (local->getProviderName(), "Local");
    EXPECT_EQ (local->getProviderType(), qvkit::QvCloudStorageProvider::ProviderType::Local);
    EXPECT_FALSE (local->uploadFileSync ("a.syx", block ("x")));
    EXPECT_FALSE (local->hasCacheProvider());
    // Handing over a cache changes nothing: this provider keeps reporting that it has none.
    local->setCacheProvider (std::make_shared<QvLocalStorageProvider> (""));
    EXPECT_FALSE (local->hasCacheProvider());
    local->signOut();
    EXPECT_EQ (local->getAuthStatus(), qvkit::QvCloudStorageProvider::AuthStatus::Authenticated);

    int calls = 0;
    bool ok = false;
    std::string message;
    local->authenticate ([&] (bool result, juce::String text) { ++calls; ok = result; message = text.toStdString(); });
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (ok);
    EXPECT_EQ (message, "");

    std::vector<std::string> messages;
    local->listFiles ("root", [&] (bool result, juce::Array<qvkit::QvCloudStorageProvider::FileInfo> files, juce::String text)
                      { EXPECT_FALSE (result || ! files.isEmpty()); messages.push_back (text.toStdString()); });
    local->deleteFile ("a", [&] (bool result, juce::String text) { EXPECT_FALSE (result); messages.push_back (text.toStdString()); });
    local->createFolder ("a", "root", [&] (bool result, juce::String text) { EXPECT_FALSE (result); messages.push_back (text.toStdString()); });
    // Three equal entries show that each call answered once, and before it returned.
    EXPECT_EQ (messages, (std::vector<std::string> (3, "Not implemented")));

    // Empty callbacks are accepted.
    local->uploadFile ("a.syx", block ("x"), nullptr);
    // These calls need no assertion: the test passes as long as none of them throws or crashes on
    // the missing callback.
    local->downloadFile ("a.syx", nullptr);
    local->listFiles ("", nullptr);
}
