/*
 * Exercises the on-disk token store through save, load and remove, then looks at the file system
 * directly for what each call left behind. Each test creates a TemporaryHome before the token
 * file, so the store's folder resolves inside that home. The cases cover a round trip with its
 * permissions, the contents that load accepts, and a folder replaced by a link.
 */
#include "CloudTestSupport.h"

#include "qvkit/cloud/QvCloudTokenFile.h"

using cloud_test::modeOf;
using qvkit::QvCloudTokenFile;

namespace
{
    // umask is process-wide and returns the old mask, which the destructor puts back even when an
    // ASSERT leaves the test early.
    struct ScopedUmask
    {
        explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmask() { ::umask (previous); }
        mode_t previous;
    };
}

TEST (QvCloudTokenFile, SavesOwnerOnlyIntoFoldersItMakesOwnerOnlyAndReadsBack)
{
    zarquin::test::TemporaryHome home;
    // Under 022 a plain create would give 0644 files and 0755 folders, so the 0600 and 0700 below
    // must be asked for by the store.
    const ScopedUmask mask (022);
    const QvCloudTokenFile tokens ("onedrive_tokens.json");
    EXPECT_EQ (tokens.getFile().getFullPathName().toStdString(), (home.applicationData() / "Pellwick/Ombrial/onedrive_tokens.json").string());

    ASSERT_TRUE (tokens.save ({ "access \"quoted\"", "refresh\\", juce::Time (1700000000123) }));
    EXPECT_EQ (modeOf (tokens.getFile()), 0600u);
    EXPECT_EQ (modeOf (QvCloudTokenFile::getFolder()), 0700u);
    EXPECT_EQ (modeOf (QvCloudTokenFile::getFolder().getParentDirectory()), 0700u);

    const auto loaded = tokens.load();
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->accessToken, "access \"quoted\"");
    EXPECT_EQ (loaded->refreshToken, "refresh\\");
    EXPECT_EQ (loaded->expiry.toMilliseconds(), 1700000000123);

    // Replaced whole.
    ASSERT_TRUE (tokens.save ({ "", "", juce::Time() }));
    EXPECT_EQ (tokens.load()->accessToken, "");
    EXPECT_EQ (tokens.load()->expiry.toMilliseconds(), 0);

    tokens.remove();
    EXPECT_FALSE (tokens.getFile().exists());
    EXPECT_FALSE (tokens.load().has_value());
    tokens.remove();
}

TEST (QvCloudTokenFile, ReadsOnlyAJsonObjectOfBoundedSize)
{
    zarquin::test::TemporaryHome home;
    const QvCloudTokenFile tokens ("google_drive_tokens.json");
    ASSERT_TRUE (QvCloudTokenFile::getFolder().createDirectory().wasOk());

    // Missing text fields read as "" and a missing expiry as 0. The last row is well-formed JSON
    // that fails on size: its value alone fills maximumFileBytes, and the key and quotes push it
    // over.
    const struct { std::string text; bool read; const char* access; juce::int64 expiry; } cases[] = {
        { R"({ "token_expiry" : "123", "access_token" : "a" })", true, "a", 123 },
        { R"({"refresh_token": "r"})", true, "", 0 },
        { R"(["access", "refresh", 5])", false, "", 0 },
        { "not json", false, "", 0 },
        { "", false, "", 0 },
        { "{\"access_token\": \"" + std::string (QvCloudTokenFile::maximumFileBytes, 'x') + "\"}", false, "", 0 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (tokens.getFile().replaceWithText (c.text));
        const auto loaded = tokens.load();
        EXPECT_EQ (loaded.has_value(), c.read) << c.text.substr (0, 60);

        if (loaded.has_value())
        {
            EXPECT_EQ (loaded->accessToken, c.access);
            EXPECT_EQ (loaded->expiry.toMilliseconds(), c.expiry);
        }
    }
}

TEST (QvCloudTokenFile, AFolderThatIsALinkIsNotUsed)
{
    zarquin::test::TemporaryHome home;
    const auto elsewhere = home.makeFolder ("elsewhere");
    const auto pellwick = home.applicationData() / "Pellwick";
    std::filesystem::create_directories (pellwick);
    std::filesystem::create_directory_symlink (elsewhere, pellwick / "Ombrial");

    const QvCloudTokenFile tokens ("google_drive_tokens.json");
    EXPECT_FALSE (tokens.save ({ "a", "r", juce::Time (1) }));
    // The refusal must also leave nothing behind in the link's target.
    EXPECT_TRUE (std::filesystem::is_empty (elsewhere));
}
