#include <gtest/gtest.h>

#include <dlfcn.h>

// A symbol that the module needs but nothing defines only shows when a host loads it: load it
// the way a host does, resolving every symbol at once.
TEST (Vst3Module, LoadsWithAllSymbolsResolvedAndExportsFactory)
{
    void* module = dlopen (CORVANE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();

    EXPECT_NE (dlsym (module, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (module, "ModuleExit"), nullptr);

    dlclose (module);
}
