/*
 * Fits a canonical Huffman table to symbol frequencies. It builds a Huffman tree with one extra
 * zero-weight leaf and counts leaves by depth. Lengths over 16 bits are folded back, and the extra
 * leaf's code is dropped. Codes are then handed out by length, most frequent symbol first. With no
 * used symbols the table comes out empty; with one, it gets the 1-bit code 0.
 */
#include "support/jpeg_coding.h"

#include <algorithm>
#include <functional>
#include <queue>

HuffmanCode FitTable(const std::array<long, 256>& frequency) {
  std::vector<int> used;
  for (int s = 0; s < 256; ++s) {
    if (frequency[s] > 0) used.push_back(s);
  }
  // A reserved leaf of weight 0 ends up with the longest code, all ones.
  const std::size_t leaves = used.size() + 1;
  // n leaves make 2n-1 nodes; the reserved leaf has index used.size(), and the root keeps parent
  // -1.
  std::vector<int> parent(2 * leaves - 1, -1);
  using Node = std::pair<long, int>;
  // A min-heap on (weight, index): the two lightest nodes merge, and ties break by index, so equal
  // inputs give equal trees.
  std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
  for (std::size_t i = 0; i < used.size(); ++i) queue.push({frequency[used[i]], static_cast<int>(i)});
  queue.push({0, static_cast<int>(used.size())});
  for (int next = static_cast<int>(leaves); queue.size() > 1; ++next) {
    const Node a = queue.top();
    queue.pop();
    const Node b = queue.top();
    queue.pop();
    parent[a.second] = parent[b.second] = next;
    queue.push({a.first + b.first, next});
  }
  // Any depth fits below 2 * leaves, and there is always a slot up to 16.
  std::vector<int> bits(2 * leaves + 17,
                        0);  // by depth, room for every length up to 16
  for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
    int depth = 0;
    for (int node = static_cast<int>(leaf); parent[node] >= 0; node = parent[node]) ++depth;
    ++bits[depth];
  }
  // Codes longer than 16 bits move up: two long ones become a shorter pair.
  for (int i = static_cast<int>(bits.size()) - 1; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      // Two leaves at depth i go; their sibling moves up to i-1, and a leaf at a shallower depth j
      // becomes two at j+1. This keeps the code complete.
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  int longest = 16;
  while (bits[longest] == 0) --longest;
  // Removes one code of the longest length, the reserved leaf's, which leaves the all-ones code
  // unassigned.
  --bits[longest];
  // Stable, so equally frequent symbols keep ascending order; the most frequent take the shortest
  // codes.
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return frequency[a] > frequency[b]; });
  HuffmanCode table;
  std::uint16_t code = 0;
  std::size_t index = 0;
  // Canonical codes count up within a length and shift left at the next. With one code of length 1
  // and one of length 2, they are 0 and 10, and 11 stays free.
  for (int length = 1; length <= 16; ++length, code = static_cast<std::uint16_t>(code << 1)) {
    table.counts[length] = static_cast<std::uint8_t>(bits[length]);
    for (int n = 0; n < bits[length]; ++n, ++code, ++index) {
      const auto symbol = static_cast<std::uint8_t>(used[index]);
      table.symbols.push_back(symbol);
      table.code[symbol] = code;
      table.length[symbol] = length;
    }
  }
  return table;
}

std::string HuffmanSegmentData(const HuffmanCode& table, int tableClass, int id) {
  // Class in the high nibble, table id in the low.
  std::string data(1, static_cast<char>(tableClass << 4 | id));
  for (int length = 1; length <= 16; ++length) data += static_cast<char>(table.counts[length]);
  data.append(table.symbols.begin(), table.symbols.end());
  return data;
}
