// Huffman coder of the tools: counts symbols, builds a length-limited code,
// writes the tree in the bit grammar of the Flivoer tree block and emits
// codes on a BufFile.
//
// An 8-bit tree codes bytes (the sound compressor's trees and the two byte
// trees inside every 16-bit tree). A 16-bit tree (the four video trees)
// describes its leaf values through a low-byte and a high-byte sub-tree and
// keeps a cache of the three most recent values with three escape symbols:
// escape k stands for the value in cache slot k, exactly as the library's
// tree reader resolves it.
//
// Use for one coded stream: Reset; per frame ClearRecent, then Count every
// value in stream order; Write once; per frame ClearRecent, then Emit the
// same values in the same order (the cache must see the same sequence).
#pragma once
#include <cstdint>

class BufFile;

class HuffTree {
 public:
  static constexpr int32_t kWriteFailed = -1;  // the compressor's complexity error
  static constexpr uint8_t kNoCode = 0xFF;     // length of an escape that gets no code
  static constexpr uint32_t kMaxCodeLength = 30;
  static constexpr uint32_t kNodeEntry = 0x10000;  // build-list entry of internal node k: kNodeEntry + k

  // A 16-bit tree creates its two 8-bit sub-trees on the same output. The
  // arrays come from the library's allocator; Valid() is false when that
  // failed (the allocator has reported it).
  HuffTree(BufFile* output, bool is8Bit);
  ~HuffTree();
  HuffTree(const HuffTree&) = delete;
  HuffTree& operator=(const HuffTree&) = delete;
  bool Valid() const;

  // Counts, used flag, recent values and escape hits to 0; code lengths stay.
  void Reset();
  // Sets the three recent values to 0 (start of a frame).
  void ClearRecent();
  // Counts one occurrence of value (its low 8 or 16 bits).
  void Count(uint32_t value);
  // Builds the code and writes the tree. Gives the tree's decoder size in
  // bytes (12 absent, 20 for one value, 16 + 8 (k - 1) for k values), or
  // kWriteFailed when a code would be longer than 30 bits, when a 16-bit tree
  // leaves fewer than three unused values for its escapes (nothing is
  // written then), or when memory is short. After a failure the output
  // holds an incomplete tree; the caller stops.
  int32_t Write();
  // Writes the code of value (a cached value through the shorter escape).
  void Emit(uint32_t value);

  // Build steps, public so that their ordering rules can be checked on their
  // own. InsertSorted keeps list (length entries, room for one more) in
  // descending order of weight; an entry is a symbol or kNodeEntry + k.
  void InsertSorted(uint32_t* list, uint32_t length, uint32_t entry);
  void AssignCodes(uint32_t code, uint32_t depth, uint32_t node);
  void WriteNodes(uint32_t node);

  // After Write: escape k's value (16-bit trees), a symbol's code length
  // (0 for no bits or no symbol, kNoCode for an escape without code) and its
  // code, bit-reversed so that the root's decision is bit 0.
  uint32_t Escape(int k) const { return escapes_[k]; }
  uint8_t CodeLength(uint32_t value) const;
  uint32_t Code(uint32_t value) const;
  // Statistics: values emitted (2 per 16-bit value) and their code bits.
  uint32_t ValuesEmitted() const { return valuesEmitted_; }
  uint32_t BitsEmitted() const { return bitsEmitted_; }

 private:
  struct BuildArrays;

  uint64_t Weight(uint32_t entry) const;
  void Push(uint32_t value);
  void WriteLeaf(uint32_t value);
  int32_t WriteTree();
  bool ChooseEscapes();

  uint32_t valuesEmitted_ = 0;
  uint32_t bitsEmitted_ = 0;  // also the size accumulator while Write runs
  BufFile* output_;
  HuffTree* low_ = nullptr;
  HuffTree* high_ = nullptr;
  uint32_t recent_[3] = {0, 0, 0};
  uint32_t escapes_[3] = {0, 0, 0};  // hits while counting, escape values after Write
  uint32_t* counts_ = nullptr;       // counts while counting, codes after Write
  uint8_t* lengths_ = nullptr;
  bool used_ = false;
  bool tooDeep_ = false;
  bool is8Bit_;
  uint32_t symbols_;  // 256 or 65536
  BuildArrays* build_ = nullptr;  // shared with the sub-trees while Write runs
};
