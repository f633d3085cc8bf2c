#pragma once

/// A row position in a table: the section and the row within it.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath indexPathForRow(int row, int section) { return IndexPath{section, row}; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    // Spelled out rather than a defaulted <=>: that needs <compare>, whose <concepts> Qt's moc
    // cannot parse with Clang's predefined macros, and this header reaches moc.
    friend bool operator<(const IndexPath& a, const IndexPath& b) {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
};
