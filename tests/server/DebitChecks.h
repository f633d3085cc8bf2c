#pragma once

// What debits raced at a PostgreSQL subscriber store must leave behind, wherever they came from.

#include "PostgresCluster.h"

#include <gtest/gtest.h>

#include <string>

/// No balance below zero, no item charged twice, and `poor`, who had 20 credits when tones of
/// 5 to 15 credits were debited all at once, kept no less than 0 and could buy nothing more.
inline void expectRacingDebitsHeld(const std::string& uri, const std::string& poor) {
    auto sql = [&](const std::string& statement) { return PostgresCluster::query(uri, statement); };
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers WHERE credits < 0"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM (SELECT 1 FROM ledger WHERE kind = 'debit' "
                  "GROUP BY subscriber, item HAVING COUNT(*) > 1) twice"),
              "0")
        << "an item charged twice";
    const int left = std::stoi(sql("SELECT credits FROM subscribers WHERE id = '" + poor + "'"));
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 20) << "something could be bought with 20 credits";
}
