/*
 * Checks the secret store that keeps its entries in memory, first in normal use and then with
 * writes switched to fail. Errors are handed back through an optional pointer, and an empty domain
 * means that none was reported.
 */
#include "tests/support/MemorySecretStore.h"

#include <gtest/gtest.h>

using namespace sx;

TEST(MemorySecretStore, StoresReplacesAndRemoves) {
    MemorySecretStore store;
    Error error;
    EXPECT_EQ(store.read("token", &error), std::nullopt);
    EXPECT_TRUE(error.domain.empty()) << "a missing secret is not an error";

    ASSERT_TRUE(store.write("token", "first"));
    // A second name shows that replacing and removing one secret leaves the other alone.
    ASSERT_TRUE(store.write("other", "x"));
    ASSERT_TRUE(store.write("token", "second"));
    EXPECT_EQ(store.read("token"), "second");
    EXPECT_TRUE(store.remove("token"));
    EXPECT_EQ(store.read("token"), std::nullopt);
    EXPECT_EQ(store.read("other"), "x");
    EXPECT_TRUE(store.remove("token")) << "removing what is gone succeeds";
}

TEST(MemorySecretStore, RefusedWritesChangeNothingAndSaySo) {
    MemorySecretStore store;
    ASSERT_TRUE(store.write("token", "kept"));
    store.setFailWrites(true);

    Error error;
    EXPECT_FALSE(store.write("token", "lost", &error));
    EXPECT_EQ(error.domain, MemorySecretStore::kErrorDomain);
    EXPECT_FALSE(error.failureReason().empty());
    // A fresh error object, so the removal cannot pass on what the failed write left behind.
    Error removeError;
    EXPECT_FALSE(store.remove("token", &removeError));
    EXPECT_EQ(removeError.domain, MemorySecretStore::kErrorDomain);
    // Reading still works while writes fail, and shows that neither refused call touched the
    // value.
    EXPECT_EQ(store.read("token"), "kept");

    store.setFailWrites(false);
    EXPECT_TRUE(store.write("token", "new"));
    EXPECT_EQ(store.read("token"), "new");
}
