// Concept texts: the codes in one automaton (Aho-Corasick), every concept line read through
// it once.
//
// A code is found only where a unit of the line begins: the automaton leaves the root only
// on a byte that begins a unit of the line, and a failure link leads only to a suffix that
// begins a unit of the code (a node records whether its children are trail bytes). Below
// the root, what was matched began at a unit start of the line, so the line's unit walk
// and the code's agree from there on.
//
// Each line marks the codes it has given text to; a code's shorter suffix codes are found
// at the same place, so meeting a code already marked ends the walk down the chain. A code
// whose text is complete (k_concept_text_kept bytes) is linked past from then on; the walk
// goes on below it, since its one-byte suffix may still lack text (a lead byte that ends a
// line is a match for the longer code and none for the one-byte one). So every code costs
// at most one step per line that gives it text, however many codes end at one place of a
// line, and at most k_concept_text_kept such lines.
#include "blocks/concept_texts.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using u8 = unsigned char;
constexpr std::uint32_t k_root = 0;
constexpr std::int32_t k_no_code = -1;

bool is_lead(u8 c) { return c >= 0x80; }

class CodeAutomaton {
 public:
  // codes: distinct and not empty.
  explicit CodeAutomaton(const std::vector<std::string_view>& codes) : codes_(codes) {
    std::size_t total = 1;
    for (const std::string_view c : codes) total += c.size();
    // Nodes are at most one per code byte and the root: the arrays never grow past that.
    nodes_.reserve(total);
    byte_.reserve(total);
    build_trie();
    link_failures();
    for (std::uint32_t v = nodes_[k_root].first_child;
         v < nodes_[k_root].first_child + nodes_[k_root].children; ++v)
      from_root_[byte_[v]] = v;
  }

  // Calls found(code) once for each code that occurs in line where a unit begins, stopping
  // the walk down a chain at a code for which is_marked(code) holds.
  template <typename Marked, typename Found>
  void scan(std::string_view line, Marked is_marked, Found found, const std::vector<bool>& complete) {
    const auto* p = reinterpret_cast<const u8*>(line.data());
    const std::size_t n = line.size();
    std::uint32_t u = k_root;
    bool trail = false;  // the byte at i is the second of a double-byte unit
    for (std::size_t i = 0; i < n; ++i) {
      const u8 b = p[i];
      const bool this_trail = trail;
      trail = !trail && is_lead(b);
      for (;;) {
        if (u == k_root) {
          // The root's children all begin a unit.
          if (!this_trail) u = from_root_[b];
          break;
        }
        const Node& node = nodes_[u];
        const std::uint32_t v = child(node, b);
        if (v != k_root) {
          u = v;
          break;
        }
        u = node.fail;
      }
      Node& node = nodes_[u];
      if (node.code == k_no_code && node.dict == k_root) continue;
      // A lead byte that ends the line is a broken unit: no code begins there.
      const bool broken_last = trail && i + 1 == n;
      std::uint32_t q = live(node.code != k_no_code ? u : node.dict, complete);
      if (node.code == k_no_code) node.dict = q;
      for (; q != k_root; q = live(nodes_[q].dict, complete)) {
        const std::int32_t code = nodes_[q].code;
        if (broken_last && codes_[static_cast<std::size_t>(code)].size() == 1) continue;
        if (is_marked(code)) break;
        found(code);
      }
    }
  }

 private:
  struct Node {
    std::uint32_t first_child = 0;  // children are numbered one after another
    std::uint32_t fail = k_root;
    std::uint32_t dict = k_root;
    std::int32_t code = k_no_code;  // the code that ends here
    std::uint16_t children = 0;
    std::uint8_t children_trail = 0;  // 1: the children are trail bytes
  };

  // The child of the node on byte b, or the root when there is none. Children are in byte
  // order.
  std::uint32_t child(const Node& node, u8 b) const {
    const auto first = byte_.begin() + node.first_child;
    const auto last = first + node.children;
    const auto it = std::lower_bound(first, last, b);
    return it != last && *it == b ? static_cast<std::uint32_t>(it - byte_.begin()) : k_root;
  }

  // The first node from q on along the dict links whose code still takes text; the nodes
  // passed are linked straight to it, as their codes will take none again.
  std::uint32_t live(std::uint32_t q, const std::vector<bool>& complete) {
    std::uint32_t r = q;
    while (r != k_root && complete[static_cast<std::size_t>(nodes_[r].code)]) r = nodes_[r].dict;
    while (q != r) {
      const std::uint32_t next = nodes_[q].dict;
      nodes_[q].dict = r;
      q = next;
    }
    return r;
  }

  // The trie in breadth-first order, from the codes sorted: the codes below a node are a
  // run of the sorted list, and its children are the runs of equal bytes at the node's
  // depth, so that every node's children are numbered one after another.
  void build_trie() {
    std::vector<std::uint32_t> sorted(codes_.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [this](std::uint32_t a, std::uint32_t b) { return codes_[a] < codes_[b]; });
    struct Run {
      std::size_t lo, hi;
    };
    std::vector<Run> level{{0, sorted.size()}}, next_level;
    nodes_.emplace_back();
    byte_.push_back(0);
    std::uint32_t u = k_root;
    for (std::size_t depth = 0; !level.empty(); ++depth) {
      next_level.clear();
      for (Run run : level) {
        nodes_[u].first_child = static_cast<std::uint32_t>(nodes_.size());
        // The one code that ends here sorts before the longer ones.
        if (codes_[sorted[run.lo]].size() == depth) {
          nodes_[u].code = static_cast<std::int32_t>(sorted[run.lo]);
          ++run.lo;
        }
        const std::uint8_t trail = nodes_[u].children_trail;
        while (run.lo < run.hi) {
          const u8 b = static_cast<u8>(codes_[sorted[run.lo]][depth]);
          std::size_t end = run.lo + 1;
          while (end < run.hi && static_cast<u8>(codes_[sorted[end]][depth]) == b) ++end;
          Node child;
          child.children_trail = !trail && is_lead(b) ? 1 : 0;
          nodes_.push_back(child);
          byte_.push_back(b);
          ++nodes_[u].children;
          next_level.push_back({run.lo, end});
          run.lo = end;
        }
        ++u;
      }
      level.swap(next_level);
    }
  }

  // Failure links, breadth first: the node of the longest proper suffix that begins a unit
  // and is the beginning of a code; dict links: the nearest node on that chain that ends a
  // code.
  void link_failures() {
    for (std::uint32_t u = 0; u < nodes_.size(); ++u) {
      const Node parent = nodes_[u];
      for (std::uint32_t v = parent.first_child; v < parent.first_child + parent.children; ++v) {
        std::uint32_t f = k_root;
        if (u != k_root) {
          for (std::uint32_t w = parent.fail;; w = nodes_[w].fail) {
            // A suffix that would begin at a trail byte begins no unit.
            const bool refused = w == k_root && parent.children_trail != 0;
            const std::uint32_t c = refused ? k_root : child(nodes_[w], byte_[v]);
            if (c != k_root) {
              f = c;
              break;
            }
            if (w == k_root) break;
          }
        }
        nodes_[v].fail = f;
        nodes_[v].dict = nodes_[f].code != k_no_code ? f : nodes_[f].dict;
      }
    }
  }

  const std::vector<std::string_view>& codes_;
  std::vector<Node> nodes_;
  std::vector<u8> byte_;  // the byte on the edge into each node
  std::uint32_t from_root_[256] = {};
};

// The line's text before its first "=", as text_between(line, "", "=") gives it.
std::string_view concept_name(std::string_view line) {
  const int q = text_find(line, "=", 1, true);
  return q > 1 ? line.substr(0, static_cast<std::size_t>(q) - 1) : std::string_view{};
}

}  // namespace

TextArray concept_texts(const TextArray& codes, const TextArray& lines) {
  std::unordered_map<std::string_view, std::uint32_t> id_of;
  std::vector<std::string_view> distinct;
  std::vector<std::uint32_t> id_of_code;
  id_of_code.reserve(codes.size());
  for (const Text& c : codes) {
    const auto [it, added] = id_of.try_emplace(c, static_cast<std::uint32_t>(distinct.size()));
    if (added) distinct.push_back(c);
    id_of_code.push_back(it->second);
  }
  id_of.clear();

  TextArray texts(distinct.size());
  std::vector<bool> complete(distinct.size(), false);
  std::size_t collecting = distinct.size();
  if (collecting != 0) {
    CodeAutomaton automaton(distinct);
    std::vector<std::uint32_t> marked(distinct.size(), 0);  // the line (from 1) that marked it
    for (std::uint32_t i = 0; i < lines.size() && collecting != 0; ++i) {
      const std::string_view line = lines[i];
      const std::uint32_t stamp = i + 1;
      bool named = false;
      std::string_view name;
      auto is_marked = [&](std::int32_t code) { return marked[static_cast<std::size_t>(code)] == stamp; };
      auto found = [&](std::int32_t code) {
        const auto c = static_cast<std::size_t>(code);
        marked[c] = stamp;
        if (!named) {
          name = concept_name(line);
          named = true;
        }
        Text& text = texts[c];
        text.append(name.substr(0, k_concept_text_kept - text.size()));
        if (text.size() < k_concept_text_kept) text += ',';
        if (text.size() == k_concept_text_kept) {
          complete[c] = true;
          --collecting;
        }
      };
      automaton.scan(line, is_marked, found, complete);
    }
  }

  TextArray out;
  out.reserve(codes.size());
  for (const std::uint32_t id : id_of_code) out.push_back(texts[id]);
  return out;
}
