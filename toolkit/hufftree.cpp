// Huffman coder: see hufftree.h.
//
// Tree block grammar written here: a presence bit (0 = absent); for a 16-bit
// tree the low-byte and high-byte sub-trees (each presence bit, node,
// closing 0) and the three escape values as 16-bit values; then the root
// node and a closing 0 bit. A node is 1 + first child + second child, or
// 0 + a leaf; an 8-bit leaf is its 8 bits, a 16-bit leaf is its low byte's
// code in the low sub-tree followed by its high byte's code in the high one.
#include "hufftree.h"

#include <cstring>
#include <initializer_list>

#include "alloc.h"
#include "buffile.h"

// Node arrays of one Write, shared by a 16-bit tree and its sub-trees (they
// are built one after the other). Weights are 64-bit so that huge counts
// cannot wrap around and reorder the list.
struct HuffTree::BuildArrays {
  uint64_t* weights = nullptr;
  uint32_t* first = nullptr;
  uint32_t* second = nullptr;
  bool Allocate() {
    weights = static_cast<uint64_t*>(FlivoAlloc(65536 * sizeof(uint64_t)));
    first = static_cast<uint32_t*>(FlivoAlloc(65536 * sizeof(uint32_t)));
    second = static_cast<uint32_t*>(FlivoAlloc(65536 * sizeof(uint32_t)));
    return weights && first && second;
  }
  ~BuildArrays() {
    AlignedFree(weights);
    AlignedFree(first);
    AlignedFree(second);
  }
};

namespace {

uint32_t ReverseBits(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

HuffTree::HuffTree(BufFile* output, bool is8Bit)
    : output_(output), is8Bit_(is8Bit), symbols_(is8Bit ? 256 : 65536) {
  counts_ = static_cast<uint32_t*>(FlivoAlloc(symbols_ * sizeof(uint32_t)));
  lengths_ = static_cast<uint8_t*>(FlivoAlloc(symbols_));
  if (lengths_) std::memset(lengths_, 0, symbols_);
  if (!is8Bit) {
    low_ = new HuffTree(output, true);
    high_ = new HuffTree(output, true);
  }
  Reset();
}

HuffTree::~HuffTree() {
  delete low_;
  delete high_;
  AlignedFree(counts_);
  AlignedFree(lengths_);
}

bool HuffTree::Valid() const {
  return counts_ && lengths_ && (is8Bit_ || (low_->Valid() && high_->Valid()));
}

void HuffTree::Reset() {
  if (counts_) std::memset(counts_, 0, symbols_ * sizeof(uint32_t));
  used_ = false;
  ClearRecent();
  escapes_[0] = escapes_[1] = escapes_[2] = 0;
}

void HuffTree::ClearRecent() { recent_[0] = recent_[1] = recent_[2] = 0; }

void HuffTree::Push(uint32_t value) {
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = value;
}

void HuffTree::Count(uint32_t value) {
  if (!counts_) return;
  value &= symbols_ - 1;
  used_ = true;
  if (!is8Bit_) {
    for (int k = 0; k < 3; ++k) {
      if (recent_[k] != value) continue;
      if (escapes_[k] != UINT32_MAX) ++escapes_[k];
      if (counts_[value] == 0) counts_[value] = 1;  // stays a symbol
      if (k > 0) Push(value);
      return;
    }
    Push(value);
  }
  if (counts_[value] != UINT32_MAX) ++counts_[value];  // saturate, never lose a symbol
}

uint64_t HuffTree::Weight(uint32_t entry) const {
  return entry < kNodeEntry ? counts_[entry] : build_->weights[entry - kNodeEntry];
}

void HuffTree::InsertSorted(uint32_t* list, uint32_t length, uint32_t entry) {
  const uint64_t weight = Weight(entry);
  // First place whose weight is below the entry's: behind every entry of
  // greater or equal weight.
  uint32_t lo = 0, hi = length;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (Weight(list[mid]) >= weight) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint32_t place = lo;
  if (place == length) {
    list[length] = entry;
  } else if (Weight(list[place]) == Weight(list[length - 1])) {
    // The run from the place to the end shares one weight: its first entry
    // moves to the end instead of the whole run shifting.
    list[length] = list[place];
    list[place] = entry;
  } else {
    std::memmove(list + place + 1, list + place, (length - place) * sizeof(uint32_t));
    list[place] = entry;
  }
}

void HuffTree::AssignCodes(uint32_t code, uint32_t depth, uint32_t node) {
  if (node < kNodeEntry) {
    if (depth > kMaxCodeLength) {
      tooDeep_ = true;
      lengths_[node] = kNoCode;
      counts_[node] = 0;
      return;
    }
    lengths_[node] = static_cast<uint8_t>(depth);
    counts_[node] = ReverseBits(code, depth);
    return;
  }
  if (depth >= kMaxCodeLength) tooDeep_ = true;  // its leaves lie deeper than 30
  const uint32_t k = node - kNodeEntry;
  AssignCodes(code << 1, depth + 1, build_->first[k]);
  AssignCodes((code << 1) | 1, depth + 1, build_->second[k]);
}

void HuffTree::WriteLeaf(uint32_t value) {
  if (is8Bit_) {
    output_->PutBits(value, 8);
  } else {
    low_->Emit(value & 0xFF);
    high_->Emit(value >> 8);
  }
}

void HuffTree::WriteNodes(uint32_t node) {
  bitsEmitted_ += 8;
  const uint32_t k = node - kNodeEntry;
  for (uint32_t child : {build_->first[k], build_->second[k]}) {
    if (child >= kNodeEntry) {
      output_->PutBits(1, 1);
      WriteNodes(child);
    } else {
      output_->PutBits(0, 1);
      WriteLeaf(child);
    }
  }
}

bool HuffTree::ChooseEscapes() {
  uint32_t value = 0;
  uint32_t found[3];
  for (int k = 0; k < 3; ++k, ++value) {
    while (value < 65536 && counts_[value] != 0) ++value;
    if (value >= 65536) return false;
    found[k] = value;
  }
  for (int k = 0; k < 3; ++k) {
    if (escapes_[k] >= 32) {
      counts_[found[k]] = escapes_[k];  // hit often enough to earn a code
    } else {
      lengths_[found[k]] = kNoCode;
    }
    escapes_[k] = found[k];
  }
  return true;
}

int32_t HuffTree::Write() {
  if (!Valid()) return kWriteFailed;
  ClearRecent();
  bitsEmitted_ = 0;
  if (!used_) {
    output_->PutBits(0, 1);
    return 12;
  }
  std::memset(lengths_, 0, symbols_);  // no stale code survives from an earlier Write
  if (!is8Bit_ && !ChooseEscapes()) return kWriteFailed;
  output_->PutBits(1, 1);

  BuildArrays* owned = nullptr;
  if (!build_) {
    owned = new BuildArrays;
    if (!owned->Allocate()) {
      delete owned;
      return kWriteFailed;
    }
    build_ = owned;
  }
  if (!is8Bit_) low_->build_ = high_->build_ = build_;
  int32_t size = WriteTree();
  if (!is8Bit_) low_->build_ = high_->build_ = nullptr;
  if (owned) {
    delete owned;
    build_ = nullptr;
  }
  bitsEmitted_ = 0;
  return size;
}

int32_t HuffTree::WriteTree() {
  auto* list = static_cast<uint32_t*>(FlivoAlloc(symbols_ * sizeof(uint32_t)));
  if (!list) return kWriteFailed;
  if (!is8Bit_) {
    low_->Reset();
    high_->Reset();
  }
  uint32_t length = 0;
  for (uint32_t value = 0; value < symbols_; ++value) {
    if (counts_[value] == 0) continue;
    InsertSorted(list, length++, value);
    if (!is8Bit_) {
      low_->Count(value & 0xFF);
      high_->Count(value >> 8);
    }
  }
  if (!is8Bit_ && (low_->Write() < 0 || high_->Write() < 0)) {
    AlignedFree(list);
    return kWriteFailed;
  }

  int32_t size;
  if (length == 0) {  // counts were replaced by codes: Write again without Reset
    size = kWriteFailed;
  } else if (length == 1) {
    const uint32_t only = list[0];
    lengths_[only] = 0;
    counts_[only] = 0;
    if (!is8Bit_) {
      for (uint32_t e : escapes_) output_->PutBits(e, 16);
    }
    output_->PutBits(0, 1);
    WriteLeaf(only);
    output_->PutBits(0, 1);
    size = 20;
  } else {
    uint32_t nodes = 0;
    while (length >= 2) {
      const uint32_t second = list[length - 1];
      const uint32_t first = list[length - 2];
      build_->first[nodes] = first;
      build_->second[nodes] = second;
      build_->weights[nodes] = Weight(first) + Weight(second);
      length -= 2;
      InsertSorted(list, length++, kNodeEntry + nodes);
      ++nodes;
    }
    const uint32_t root = list[0];
    tooDeep_ = false;
    AssignCodes(0, 0, root);
    if (tooDeep_) {
      AlignedFree(list);
      return kWriteFailed;
    }
    if (!is8Bit_) {
      for (uint32_t e : escapes_) output_->PutBits(e, 16);
    }
    output_->PutBits(1, 1);
    WriteNodes(root);
    output_->PutBits(0, 1);
    size = static_cast<int32_t>(16 + 8 * nodes);
  }
  AlignedFree(list);
  return size;
}

void HuffTree::Emit(uint32_t value) {
  if (!counts_) return;
  value &= symbols_ - 1;
  uint32_t code = counts_[value];
  uint32_t length = lengths_[value];
  if (!is8Bit_) {
    for (int k = 0; k < 3; ++k) {
      if (recent_[k] == value && lengths_[escapes_[k]] < length) {
        code = counts_[escapes_[k]];
        length = lengths_[escapes_[k]];
        break;
      }
    }
    if (value != recent_[0]) Push(value);
    valuesEmitted_ += 2;
  } else {
    valuesEmitted_ += 1;
  }
  if (length > kMaxCodeLength) return;  // not a symbol of this tree
  bitsEmitted_ += length;
  if (length > 0) output_->PutBits(code, length);
}

uint8_t HuffTree::CodeLength(uint32_t value) const {
  return lengths_ ? lengths_[value & (symbols_ - 1)] : 0;
}

uint32_t HuffTree::Code(uint32_t value) const {
  return counts_ ? counts_[value & (symbols_ - 1)] : 0;
}
