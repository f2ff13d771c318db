#pragma once

// The source segments of one inline text. Almost every text is written in the source as
// itself and has a single segment, so one segment is kept inline and only texts with escapes,
// references or line endings in them put their segments on the heap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/error.h"
#include "velloc/text/marks.h"

namespace velloc {

class SegmentList {
public:
    using value_type = SourceSegment;
    using iterator = SourceSegment*;
    using const_iterator = const SourceSegment*;

    SegmentList() = default;
    // The list of one segment, without the growing path of `push_back`.
    explicit SegmentList(const SourceSegment& only) : m_inline(only), m_size(1) {}
    SegmentList(std::initializer_list<SourceSegment> segments) {
        for (const auto& segment : segments) {
            push_back(segment);
        }
    }
    SegmentList(const SegmentList& other) { *this = other; }
    SegmentList(SegmentList&& other) noexcept { *this = std::move(other); }
    SegmentList& operator=(const SegmentList& other) {
        if (this != &other) {
            clear();
            reserve(other.m_size);
            std::copy(other.begin(), other.end(), data());
            m_size = other.m_size;
        }
        return *this;
    }
    SegmentList& operator=(SegmentList&& other) noexcept {
        if (this != &other) {
            m_inline = other.m_inline;
            m_heap = std::move(other.m_heap);
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_size = 0;
            other.m_capacity = 1;
        }
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    SourceSegment* data() { return m_heap ? m_heap.get() : &m_inline; }
    const SourceSegment* data() const { return m_heap ? m_heap.get() : &m_inline; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    SourceSegment& operator[](size_t index) { return data()[index]; }
    const SourceSegment& operator[](size_t index) const { return data()[index]; }
    SourceSegment& front() { return data()[0]; }
    const SourceSegment& front() const { return data()[0]; }
    SourceSegment& back() { return data()[m_size - 1]; }
    const SourceSegment& back() const { return data()[m_size - 1]; }

    void push_back(const SourceSegment& segment) {
        if (m_size == m_capacity) {
            reserve(m_capacity * 2);
        }
        data()[m_size++] = segment;
    }
    void reserve(size_t capacity) {
        if (capacity <= m_capacity) {
            return;
        }
        if (capacity > UINT32_MAX) {
            base::fatal("A text with more than 2^32 source segments.");
        }
        auto grown = std::make_unique_for_overwrite<SourceSegment[]>(capacity);
        std::copy(begin(), end(), grown.get());
        m_heap = std::move(grown);
        m_capacity = uint32_t(capacity);
    }
    void clear() { m_size = 0; }

    bool operator==(const SegmentList& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }
    bool operator==(const std::vector<SourceSegment>& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    SourceSegment m_inline;
    std::unique_ptr<SourceSegment[]> m_heap;
    // A text has far fewer segments than bytes: 32 bits keep every inline node 8 bytes smaller.
    uint32_t m_size { 0 };
    uint32_t m_capacity { 1 };
};

} // namespace velloc
