/*
 * Drives the cloud storage manager through its public calls and checks the status, notifications,
 * token files and transferred bytes that result, with a fake HTTP server answering for the cloud
 * services. The fixture supplies a temporary home and that server; a test then builds a manager,
 * calls initialise() and selects providers. A provider's answer to a selection arrives through the
 * message loop, so tests pump messages before they look for it, and leave the loop alone where an
 * answer must still be outstanding. Providers are observed through weak pointers, which shows when
 * their background work has let go of them.
 */
#include "DriveTestSupport.h"
#include "OneDriveTestSupport.h"

#include "qvkit/cloud/QvCloudStorageManager.h"
#include "qvkit/cloud/QvGoogleDriveProvider.h"

using namespace onedrive_test;
using qvkit::QvCloudStorageManager;
using AuthStatus = QvCloudStorageManager::AuthStatus;
using ProviderType = QvCloudStorageManager::ProviderType;
using Status = QvCloudStorageManager::Status;

namespace
{
    /** A manager with its notifications counted; destroying it waits until no work of its providers is left. */
    struct Harness
    {
        // Without credentials a cloud selection ends in "Error: Provider not found", which some
        // tests want. They are set here because the tests call initialise() only afterwards.
        explicit Harness (bool cloudCredentials = true)
        {
            if (cloudCredentials)
            {
                manager->setGoogleDriveCredentials ("google-id", "google-secret");
                manager->setOneDriveCredentials ("onedrive-id", "onedrive-secret");
            }

            // The callback holds its own share of the counter and no pointer to the harness, so
            // the count stays valid for as long as the callback exists.
            manager->onStatusChanged = [count = notifications] (const Status&) { ++*count; };
        }

        ~Harness()
        {
            // The manager has to go first: a provider it still holds could not expire, and the
            // wait below would run into its time limit.
            manager.reset();
            // EXPECT and not ASSERT, because a fatal assertion returns from the function, which
            // googletest does not allow in a destructor. With nothing watched the condition is
            // true from the start.
            EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([this]
            {
                return std::all_of (watched.begin(), watched.end(), [] (const auto& p) { return p.expired(); });
            }, 20000));
            // Runs messages that are still queued after the last provider has gone, while the
            // fixture's server and home exist: the harness is a local of the test body and dies
            // before them.
            zarquin::test::pumpMessagesFor (20);
        }

        Harness (const Harness&) = delete;
        Harness& operator= (const Harness&) = delete;

        // This is a reference into the manager, so a value to be compared after a later step must
        // be copied first, as the tests do with deviceFlowId.
        const Status& status() const { return manager->getStatus(); }

        // Tests select through this method so that the destructor knows the provider; one selected
        // on the manager directly would not be waited for.
        void select (ProviderType type)
        {
            manager->selectProvider (type);
            watch();
        }

        // Remembers the current provider, if there is one. Selecting the same provider again may
        // add it twice, which makes no difference to the check that all have expired.
        void watch()
        {
            if (const auto provider = manager->getCurrentProvider())
                watched.push_back (provider);
        }

        /** The device sign-in's tokens, for the flow the status asks for. */
        void complete (bool success)
        {
            // Provider and flow id are read from the current status, so this completion fits the
            // pending sign-in. Tests of completions that do not fit call the manager themselves.
            manager->completeDeviceAuthentication (status().providerType, status().deviceFlowId, success, "done",
                                                   "device-access-token", "device-refresh-token");
        }

        // Held by pointer so that the destructor can end the manager before it starts to wait.
        std::unique_ptr<QvCloudStorageManager> manager = std::make_unique<QvCloudStorageManager>();
        std::shared_ptr<int> notifications = std::make_shared<int> (0);
        // Weak, because a shared pointer here would itself keep the providers alive and the
        // destructor's wait could not succeed.
        std::vector<std::weak_ptr<qvkit::QvCloudStorageProvider>> watched;
    };

    juce::File tokenFile (const char* name)
    {
        return qvkit::QvCloudTokenFile::getFolder().getChildFile (name);
    }
}

// The order of the members matters: C++ builds them from top to bottom and destroys them in
// reverse. The server must exist before the two origins, which are made from its address, and the
// home outlasts them all.
class ManagerTest : public ::testing::Test
{
protected:
    zarquin::test::TemporaryHome home;
    FakeHttpServer server;
    OneDriveOrigins oneDriveOrigins { server.origin() };
    drive_test::GoogleOrigins googleOrigins { server.origin() };

    void SetUp() override
    {
        // Every refresh is refused.
        server.setRoutes ({ { "POST", tokenPath, {}, { FakeHttpResponse::json (400, "{\"error\": \"invalid_grant\"}") } },
                            { "POST", "/token", {}, { FakeHttpResponse::json (400, "{\"error\": \"invalid_grant\"}") } } });
    }

    // "valid" writes tokens that expire 600000 ms, or ten minutes, from now; "refresh only" writes
    // an access token that ran out one second ago, beside its refresh token. Any other word, such
    // as "none", writes no file.
    static void writeTokens (const char* name, const char* tokens)
    {
        const juce::String which (tokens);

        if (which == "valid")
            writeTokenFile (tokenFile (name), tokenJson ("stored-access-token", "stored-refresh-token", nowMs() + 600000));
        else if (which == "refresh only")
            writeTokenFile (tokenFile (name), tokenJson ("stored-access-token", "stored-refresh-token", nowMs() - 1000));
    }
};

//==============================================================================
TEST_F (ManagerTest, TheStateTable)
{
    // The status expected after one step. The rows below fill it by position, so the fields must
    // keep their order.
    struct Expected
    {
        const char* text;
        AuthStatus auth;
        // Four neighbouring flags that the compiler cannot tell apart in a row: local storage
        // reads false, true, true, false, so it is not authenticated, yet ready and idle, with no
        // device flow.
        bool authenticated, ready, idle, deviceFlow;
        /** The immediate answer to an upload, "" for a stored one; null when not tried. */
        const char* transfer;
    };

    struct Step
    {
        /** "wait" runs the message loop until the expected status (and a little longer). */
        const char* action;
        Expected expected;
    };

    // One path through the states. The steps build on each other: each starts from the status the
    // one before it left behind.
    struct Case
    {
        const char* name;
        bool cloudCredentials;
        // A word for writeTokens(), which decides whether OneDrive starts signed in. No case
        // writes tokens for Google Drive, so selecting it with credentials leads to a device flow.
        const char* oneDriveTokens;
        std::vector<Step> steps;
    };

    constexpr auto NotAuthenticated = AuthStatus::NotAuthenticated;
    constexpr auto Authenticating = AuthStatus::Authenticating;
    constexpr auto Authenticated = AuthStatus::Authenticated;
    constexpr auto AuthenticationError = AuthStatus::AuthenticationError;
    // authState is Authenticated here while isAuthenticated is false: the two do not mean the
    // same, and a row has to state both.
    const Expected localStorage { "Local Storage", Authenticated, false, true, true, false, "" };
    // The transfer is null because the upload check expects an answer before the call returns, and
    // a signed-in cloud provider has to ask its server first.
    const Expected oneDriveAuthenticated { "OneDrive (Authenticated)", Authenticated, true, true, true, false, nullptr };
    // The state right after the selection, before the provider has answered. It has the same text
    // as the device flow row below; only the flag and the flow id tell a "wait" that the answer
    // has come.
    const Expected oneDriveAuthenticating { "OneDrive (Authenticating...)", Authenticating, false, false, false, false, "Authentication required" };
    const Expected oneDriveDeviceFlow { "OneDrive (Authenticating...)", Authenticating, false, false, false, true, "Authentication required" };
    const Expected googleAuthenticating { "Google Drive (Authenticating...)", Authenticating, false, false, false, false, "Authentication required" };
    const Expected googleDeviceFlow { "Google Drive (Authenticating...)", Authenticating, false, false, false, true, "Authentication required" };
    // An error still counts as idle, since nothing is running, but an upload is turned down.
    const Expected providerNotFound { "Error: Provider not found", AuthenticationError, false, false, true, false, "No provider selected" };

    // A failed or cancelled sign-in goes back to what was selected before: local storage in most
    // cases, but OneDrive where that was signed in before Google Drive was tried. A refused
    // refresh differs: OneDrive stays selected, shows as not authenticated, and no device flow
    // starts. With "refresh only" the selection first shows as authenticated although the access
    // token has expired; only "authenticate" brings out the refusal.
    const Case cases[] = {
        { "before initialise", true, "none", {
            { "update", providerNotFound } } },
        { "no cloud credentials", false, "none", {
            { "initialise", localStorage },
            { "select google", providerNotFound },
            { "select google", providerNotFound },
            { "select local", localStorage },
            { "select 1", { "", Authenticated, false, true, true, false, "" } } } },
        { "device sign-in completed", true, "none", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticating },
            { "wait", oneDriveDeviceFlow },
            { "complete", oneDriveAuthenticated },
            { "sign out", localStorage } } },
        { "device sign-in cancelled", true, "none", {
            { "initialise", localStorage },
            { "select google", googleAuthenticating },
            { "wait", googleDeviceFlow },
            { "cancel", localStorage } } },
        { "device sign-in failed", true, "none", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticating },
            { "wait", oneDriveDeviceFlow },
            { "fail", localStorage } } },
        { "failure returns to the previous cloud provider", true, "valid", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticated },
            { "select google", googleAuthenticating },
            { "wait", googleDeviceFlow },
            { "fail", oneDriveAuthenticated } } },
        { "cancelled before the provider answered", true, "none", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticating },
            { "cancel", localStorage },
            { "wait", localStorage } } },
        { "refresh refused", true, "refresh only", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticated },
            { "authenticate", oneDriveAuthenticating },
            { "wait", { "OneDrive (Not Authenticated)", NotAuthenticated, false, false, true, false, "Authentication required" } } } },
        { "authenticated again", true, "valid", {
            { "initialise", localStorage },
            { "select onedrive", oneDriveAuthenticated },
            { "authenticate", oneDriveAuthenticating },
            { "wait", oneDriveAuthenticated },
            { "sign out", localStorage } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one home. The case that returns to OneDrive ends without signing out and
        // leaves its token file; the next case would then be authenticated at once instead of
        // authenticating.
        qvkit::QvCloudTokenFile::getFolder().deleteRecursively();
        writeTokens ("onedrive_tokens.json", c.oneDriveTokens);
        Harness h (c.cloudCredentials);

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (step.action);
            const juce::String action (step.action);
            const auto& e = step.expected;
            // The same comparisons as the expectations below, in one yes or no that can be polled.
            // The expectations then name the field that differs, so a new field belongs in both
            // places.
            const auto matches = [&h, &e]
            {
                const auto& s = h.status();
                return s.statusText == e.text && s.authState == e.auth && s.isAuthenticated == e.authenticated
                    && s.isStorageReady == e.ready && s.isIdle == e.idle && s.needsDeviceFlow == e.deviceFlow
                    && (s.deviceFlowId != 0) == e.deviceFlow;
            };

            if (action == "update")              h.manager->updateStatus();
            else if (action == "initialise")     h.manager->initialise();
            else if (action == "select local")   h.select (ProviderType::Local);
            else if (action == "select google")  h.select (ProviderType::GoogleDrive);
            else if (action == "select onedrive") h.select (ProviderType::OneDrive);
            else if (action == "select 1")       h.select (static_cast<ProviderType> (1));
            else if (action == "authenticate")   h.manager->authenticate();
            else if (action == "cancel")         h.manager->cancelAuthentication();
            else if (action == "sign out")       h.manager->signOut();
            else if (action == "complete")       h.complete (true);
            else if (action == "fail")           h.complete (false);
            else if (action == "wait")
            {
                // Not fatal, so that after a timeout the checks below still report which fields
                // are wrong.
                EXPECT_TRUE (zarquin::test::pumpMessagesUntil (matches, 10000));
                // The extra time matters when the status matches from the start, as in the "wait"
                // after an early cancel: a late answer gets its chance to arrive and spoil the
                // status.
                zarquin::test::pumpMessagesFor (100);
            }
            else
                FAIL() << "unknown action";

            const auto& s = h.status();
            EXPECT_EQ (s.statusText, e.text);
            EXPECT_EQ (s.authState, e.auth);
            EXPECT_EQ (s.isAuthenticated, e.authenticated);
            EXPECT_EQ (s.isStorageReady, e.ready);
            EXPECT_EQ (s.isIdle, e.idle);
            EXPECT_EQ (s.needsDeviceFlow, e.deviceFlow);
            EXPECT_EQ (s.deviceFlowId != 0, e.deviceFlow);
            // A rule for every state: idle means neither authenticating nor waiting for a device
            // sign-in. It is checked on the status itself, so a wrong row in the table cannot hide
            // a breach.
            EXPECT_EQ (s.isIdle, s.authState != Authenticating && ! s.needsDeviceFlow);

            if (e.transfer != nullptr)
            {
                ActionResult uploaded;
                h.manager->uploadFile ("t.syx", block ("x"), collect (uploaded));
                // No messages have run since the call, so one call here means that the answer came
                // before uploadFile() returned.
                EXPECT_EQ (uploaded.calls, 1);
                // A first character of 0 means the empty string, that is, a stored upload.
                // "Authentication required" starts with a letter, so there ok must be false and
                // the message must be that text.
                EXPECT_EQ (uploaded.ok, *e.transfer == 0);
                EXPECT_EQ (uploaded.message, e.transfer);
                // The synchronous upload is expected to return false in each state tried, even on
                // local storage, where the same bytes were just stored.
                EXPECT_EQ (h.manager->uploadFileSync ("t.syx", block ("x")), false);
            }
        }
    }
}

// The counts add up as follows: initialise() notifies once, selecting local storage again adds
// nothing, and each of the two failed Google Drive selections adds one, which makes 3. A failed
// selection is therefore not taken as already done.
TEST_F (ManagerTest, ASelectionThatChangesNothingDoesNotNotifyButAFailedOneRunsAgain)
{
    Harness h (false);
    h.manager->initialise();
    EXPECT_EQ (*h.notifications, 1);

    h.select (ProviderType::Local);
    EXPECT_EQ (*h.notifications, 1);

    h.select (ProviderType::GoogleDrive);
    h.select (ProviderType::GoogleDrive);
    EXPECT_EQ (*h.notifications, 3);
    EXPECT_EQ (h.status().statusText, "Error: Provider not found");
}

// Goes through three flows, called first, second and third. A completion may count only if its
// provider and its flow id both fit the flow that is pending now.
TEST_F (ManagerTest, DeviceTokensReachOnlyTheProviderAndFlowTheyWereRequestedFor)
{
    Harness h;
    h.manager->initialise();
    const auto pending = [&h] { return h.status().needsDeviceFlow; };
    // Looks at both files, so that tokens stored under the wrong provider would be noticed too.
    const auto noTokenFile = [] { return ! tokenFile ("onedrive_tokens.json").exists() && ! tokenFile ("google_drive_tokens.json").exists(); };

    h.select (ProviderType::OneDrive);
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil (pending));
    const auto first = h.status().deviceFlowId;
    // Taken once the device flow is pending, so any notification counted after it would come from
    // a refused completion.
    const auto notified = *h.notifications;

    // Wrong provider, wrong flow, no flow: nothing changes.
    const struct { ProviderType tokensFor; uint32_t flow; } refused[] = {
        { ProviderType::GoogleDrive, first }, { ProviderType::Local, first },
        { ProviderType::OneDrive, first + 1 }, { ProviderType::OneDrive, 0 },
    };

    // Each mismatch is tried as a success and as a failure: the first must not store tokens, the
    // second must not end the pending sign-in.
    for (const auto& r : refused)
    {
        h.manager->completeDeviceAuthentication (r.tokensFor, r.flow, true, "", "stolen-access", "stolen-refresh");
        h.manager->completeDeviceAuthentication (r.tokensFor, r.flow, false, "", "", "");
        EXPECT_TRUE (h.status().needsDeviceFlow);
        EXPECT_EQ (h.status().providerType, ProviderType::OneDrive);
        EXPECT_EQ (h.status().statusText, "OneDrive (Authenticating...)");
    }

    EXPECT_EQ (*h.notifications, notified);
    EXPECT_TRUE (noTokenFile());

    // After a cancel, the flow is over.
    h.manager->cancelAuthentication();
    // Provider and id are both those of the first flow; only the cancel makes this completion
    // late.
    h.manager->completeDeviceAuthentication (ProviderType::OneDrive, first, true, "", "late-access", "late-refresh");
    EXPECT_EQ (h.status().statusText, "Local Storage");
    EXPECT_EQ (h.status().deviceFlowId, 0u);
    EXPECT_TRUE (noTokenFile());

    // A new selection ends the flow as well; the next flow has a new id and is Google Drive's.
    h.select (ProviderType::OneDrive);
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil (pending));
    const auto second = h.status().deviceFlowId;
    // If ids were used again, late tokens of the first flow would fit the second one.
    EXPECT_NE (second, first);
    h.select (ProviderType::GoogleDrive);
    EXPECT_FALSE (h.status().needsDeviceFlow);
    // Google Drive has not answered yet, so no flow is pending when these tokens for the second
    // one arrive.
    h.manager->completeDeviceAuthentication (ProviderType::OneDrive, second, true, "", "late-access", "late-refresh");
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil (pending));
    const auto third = h.status().deviceFlowId;
    EXPECT_NE (third, second);
    // Here the id is the pending one and only the provider is wrong, so a check of the id alone
    // would let the tokens through.
    h.manager->completeDeviceAuthentication (ProviderType::OneDrive, third, true, "", "late-access", "late-refresh");
    EXPECT_TRUE (h.status().needsDeviceFlow);
    EXPECT_TRUE (noTokenFile());

    // The first completion that fits in both respects. It takes effect within the call: status and
    // file are checked without running messages.
    h.manager->completeDeviceAuthentication (ProviderType::GoogleDrive, third, true, "", "google-access", "google-refresh");
    EXPECT_EQ (h.status().statusText, "Google Drive (Authenticated)");
    EXPECT_EQ (juce::JSON::parse (tokenFile ("google_drive_tokens.json").loadFileAsString())["access_token"].toString(), "google-access");
    EXPECT_FALSE (tokenFile ("onedrive_tokens.json").exists());

    // The same completion once more is late: nothing happens.
    const auto before = *h.notifications;
    // A failure would normally drop the selection, so this also shows that a finished sign-in can
    // no longer be undone through its old flow id.
    h.manager->completeDeviceAuthentication (ProviderType::GoogleDrive, third, false, "", "", "");
    EXPECT_EQ (*h.notifications, before);
    EXPECT_EQ (h.status().statusText, "Google Drive (Authenticated)");
}

// No messages run between the selections, so both cloud providers still owe their answer when
// local storage is selected for the last time.
TEST_F (ManagerTest, AnAnswerToAnEarlierSelectionChangesNothing)
{
    Harness h;
    h.manager->initialise();
    h.select (ProviderType::OneDrive);
    h.select (ProviderType::Local);
    h.select (ProviderType::GoogleDrive);
    h.select (ProviderType::Local);
    // Counted after the last selection, which leaves only the late answers to change it.
    const auto notified = *h.notifications;

    // Both providers answer "device flow" later: neither answer belongs to the selection now.
    zarquin::test::pumpMessagesFor (300);
    EXPECT_EQ (*h.notifications, notified);
    EXPECT_EQ (h.status().statusText, "Local Storage");
    EXPECT_FALSE (h.status().needsDeviceFlow);
    EXPECT_TRUE (h.status().isIdle);
}

TEST_F (ManagerTest, SignOutDeletesTheTokenFileOfTheSelectedProvider)
{
    writeTokens ("onedrive_tokens.json", "valid");
    // The second file is there to show that signing out of one provider leaves the tokens of the
    // other alone.
    writeTokens ("google_drive_tokens.json", "valid");
    Harness h;
    h.manager->initialise();
    h.select (ProviderType::OneDrive);
    // Fatal, because a sign-out with another provider selected would prove nothing about this
    // file.
    ASSERT_EQ (h.status().statusText, "OneDrive (Authenticated)");

    h.manager->signOut();
    EXPECT_EQ (h.status().statusText, "Local Storage");
    EXPECT_FALSE (tokenFile ("onedrive_tokens.json").exists());
    EXPECT_TRUE (tokenFile ("google_drive_tokens.json").exists());
}

TEST_F (ManagerTest, ACacheShowsTheSyncStateUntilItIsSwitchedOff)
{
    writeTokens ("onedrive_tokens.json", "valid");
    server.setRoutes ({ { "PUT", contentPath ("bank.syx"), {}, { FakeHttpResponse::json (201, "{}") } } });
    Harness h;
    h.manager->initialise();
    const juce::File folder (home.makeFolder ("caches").string());

    // A folder that does not exist switches the cache off instead of being made.
    h.manager->setCacheEnabled (ProviderType::OneDrive, true, folder.getChildFile ("missing"));
    EXPECT_FALSE (folder.getChildFile ("missing").exists());

    // The folder passed in is the parent: each provider gets a subfolder of its own, made at this
    // call even though neither is selected yet.
    h.manager->setCacheEnabled (ProviderType::GoogleDrive, true, folder);
    h.manager->setCacheEnabled (ProviderType::OneDrive, true, folder);
    EXPECT_TRUE (folder.getChildFile ("Google Drive").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("OneDrive").isDirectory());

    h.select (ProviderType::OneDrive);
    EXPECT_EQ (h.status().statusText, "OneDrive (Authenticated)");

    ActionResult uploaded;
    h.manager->uploadFile ("bank.syx", block (binaryContent()), collect (uploaded));
    EXPECT_EQ (uploaded.calls, 1) << "the cache answers at once";
    EXPECT_TRUE (uploaded.ok);
    EXPECT_TRUE (folder.getChildFile ("OneDrive/bank.syx").existsAsFile());

    // The upload was answered from the cache; the suffix appears only once the background transfer
    // to the server has been reported.
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([&h] { return h.status().statusText == "OneDrive (Authenticated) - Synced"; }));
    EXPECT_EQ (h.status().syncStatus, QvCloudStorageManager::SyncStatus::Synced);
    // One request in all: the stored token was used without a refresh, and the file was sent once.
    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0].body, binaryContent());

    // Off again: the suffix goes at the next status, although the last report was Synced.
    h.manager->setCacheEnabled (ProviderType::OneDrive, false, folder);
    // Switching the cache off does not rebuild the status, so the old text stays until
    // updateStatus(). After that, text and syncStatus differ: the field keeps the last report.
    EXPECT_EQ (h.status().statusText, "OneDrive (Authenticated) - Synced");
    h.manager->updateStatus();
    EXPECT_EQ (h.status().statusText, "OneDrive (Authenticated)");
    EXPECT_EQ (h.status().syncStatus, QvCloudStorageManager::SyncStatus::Synced);
}

TEST_F (ManagerTest, DownloadsAreTheStoredBytes)
{
    // Bytes that a text conversion would change: a UTF-16 byte-order mark, then NUL and a SysEx frame.
    const auto syx = std::string ("\xFF\xFE", 2) + binaryContent();
    writeTokens ("onedrive_tokens.json", "valid");
    Harness h;

    // Before initialise() there is no provider, and the refusal comes at once, without running
    // messages.
    DownloadResult early;
    h.manager->downloadFile ("bank.syx", collect (early));
    EXPECT_EQ (early.message, "No provider selected");

    h.manager->initialise();
    ActionResult stored;
    h.manager->uploadFile ("bank.syx", block (syx), collect (stored));
    ASSERT_TRUE (stored.ok) << stored.message;

    DownloadResult local;
    h.manager->downloadFile ("bank.syx", collect (local));
    ASSERT_EQ (local.calls, 1);
    EXPECT_TRUE (local.ok);
    EXPECT_EQ (local.data, syx);

    // A cloud download takes two requests: the item's reply names a download address, and the
    // bytes come from there. That address is on the fake server as well, so the second request is
    // answered here.
    server.setRoutes ({ { "GET", itemPath ("bank.syx"), {}, { itemReply ("bank.syx", server.origin() + "/download/bank", "2024-01-01T00:00:00Z") } },
                        { "GET", "/download/bank", {}, { FakeHttpResponse::bytes (200, syx) } } });
    h.select (ProviderType::OneDrive);
    DownloadResult cloud;
    h.manager->downloadFile ("bank.syx", collect (cloud));
    ASSERT_TRUE (waitFor (cloud));
    EXPECT_TRUE (cloud.ok) << cloud.message;
    EXPECT_EQ (cloud.data, syx);
}

//==============================================================================
TEST_F (ManagerTest, AManagerDestroyedWhileItsProvidersWorkIsNeverCalledBack)
{
    writeTokens ("onedrive_tokens.json", "valid");
    auto slowPut = FakeHttpResponse::json (201, "{}");
    // The delay keeps both replies outstanding until the manager has been destroyed.
    slowPut.delayMs = 300;
    auto slowItem = itemReply ("bank.syx", "https://dl.example.net/bank", "2024-01-01T00:00:00Z");
    slowItem.delayMs = 300;
    server.setRoutes ({ { "PUT", contentPath ("bank.syx"), {}, { slowPut } },
                        { "GET", itemPath ("bank.syx"), {}, { slowItem } } });

    std::vector<std::weak_ptr<qvkit::QvCloudStorageProvider>> providers;
    auto reported = std::make_shared<int> (0);
    // Declared outside the block because the download may still report after the manager has gone,
    // and the result must exist to receive it.
    DownloadResult downloaded;

    {
        // A plain manager instead of the harness, whose destructor would run messages and wait
        // before the checks below.
        QvCloudStorageManager manager;
        manager.setGoogleDriveCredentials ("google-id", "google-secret");
        manager.setOneDriveCredentials ("onedrive-id", "onedrive-secret");
        manager.initialise();
        // With the cache on, the upload to the server becomes background work that can outlast the
        // manager.
        manager.setCacheEnabled (ProviderType::OneDrive, true, juce::File (home.makeFolder ("caches").string()));
        manager.selectProvider (ProviderType::OneDrive);
        providers.push_back (manager.getCurrentProvider());

        // A background upload and a download in flight, and an authentication whose answer is still to come.
        manager.uploadFile ("bank.syx", block (binaryContent()), nullptr);
        manager.downloadFile ("bank.syx", collect (downloaded));
        manager.selectProvider (ProviderType::GoogleDrive);
        providers.push_back (manager.getCurrentProvider());
        // Set after the last selection, so the notifications of the steps above are not counted
        // and the expected number is exactly 0.
        manager.onStatusChanged = [reported] (const Status&) { ++*reported; };
    }

    // Checked before any message runs, while the delayed replies are still to come. If the
    // provider were gone already, the test would not cover late answers.
    EXPECT_FALSE (providers[0].expired()) << "its work keeps the provider alive";
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([&providers]
    {
        return std::all_of (providers.begin(), providers.end(), [] (const auto& p) { return p.expired(); });
    }, 20000));
    // Leaves time for a stray callback that was queued before the last provider went away.
    zarquin::test::pumpMessagesFor (100);

    EXPECT_EQ (*reported, 0);
    // The two are the upload and the item request, both made for OneDrive before the selection
    // changed.
    EXPECT_EQ (server.requests().size(), 2u);
}
