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
//
// A code too long for the automaton is looked for in each line by the two-way algorithm
// (Crochemore and Perrin), which takes constant memory and time linear in the line, and only
// its matches where a unit of the line begins count.
#include "blocks/concept_texts.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
  // codes: distinct and not empty. An automaton that would take more than at_most bytes is
  // not built (built() is false).
  explicit CodeAutomaton(const std::vector<std::string_view>& codes, std::size_t at_most = SIZE_MAX)
      : codes_(codes) {
    if (!build_trie(at_most)) return;
    built_ = true;
    link_failures();
    for (std::uint32_t v = nodes_[k_root].first_child;
         v < nodes_[k_root].first_child + nodes_[k_root].children; ++v)
      from_root_[byte_[v]] = v;
  }

  bool built() const { return built_; }
  // What its nodes take.
  std::size_t memory() const { return nodes_.capacity() * sizeof(Node) + byte_.capacity(); }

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

 public:
  struct Node {
    std::uint32_t first_child = 0;  // children are numbered one after another
    std::uint32_t fail = k_root;
    std::uint32_t dict = k_root;
    std::int32_t code = k_no_code;  // the code that ends here
    std::uint16_t children = 0;
    std::uint8_t children_trail = 0;  // 1: the children are trail bytes
  };

 private:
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
  bool build_trie(std::size_t at_most) {
    std::vector<std::uint32_t> sorted(codes_.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [this](std::uint32_t a, std::uint32_t b) { return codes_[a] < codes_[b]; });
    // A node for each distinct start of a code and the root: each code in sorted order adds
    // what it does not share with the one before. The arrays are made that size at once.
    std::size_t nodes = 1;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const std::string_view code = codes_[sorted[i]];
      std::size_t shared = 0;
      if (i > 0) {
        const std::string_view before = codes_[sorted[i - 1]];
        while (shared < code.size() && shared < before.size() && code[shared] == before[shared]) ++shared;
      }
      nodes += code.size() - shared;
    }
    if (nodes > at_most / (sizeof(Node) + 1)) return false;
    nodes_.reserve(nodes);
    byte_.reserve(nodes);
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
    return true;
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
  bool built_ = false;
};

// The line's text before its first "=", as text_between(line, "", "=") gives it.
std::string_view concept_name(std::string_view line) {
  const int q = text_find(line, "=", 1, true);
  return q > 1 ? line.substr(0, static_cast<std::size_t>(q) - 1) : std::string_view{};
}

// One code of 2 bytes or more, found in a text where one of the text's units begins, as
// text_find finds it.
class TwoWaySearch {
 public:
  explicit TwoWaySearch(std::string_view code)
      : x_(reinterpret_cast<const u8*>(code.data())), m_(static_cast<long>(code.size())) {
    long p = 1, q = 1;
    const long i = maximal_suffix(false, p);
    const long j = maximal_suffix(true, q);
    ell_ = i > j ? i : j;
    per_ = i > j ? p : q;
    periodic_ = std::memcmp(x_, x_ + per_, static_cast<std::size_t>(ell_ + 1)) == 0;
    if (!periodic_) per_ = std::max(ell_ + 1, m_ - ell_ - 1) + 1;
  }

  bool found_in(std::string_view text) const {
    const auto* y = reinterpret_cast<const u8*>(text.data());
    const long n = static_cast<long>(text.size());
    long unit = 0;  // a unit start at or before the match being looked at
    auto at_unit_start = [&](long j) {
      while (unit < j) unit += is_lead(y[unit]) ? 2 : 1;
      return unit == j;
    };
    long j = 0;
    if (periodic_) {
      long memory = -1;
      while (j <= n - m_) {
        long i = std::max(ell_, memory) + 1;
        while (i < m_ && x_[i] == y[i + j]) ++i;
        if (i >= m_) {
          i = ell_;
          while (i > memory && x_[i] == y[i + j]) --i;
          if (i <= memory && at_unit_start(j)) return true;
          j += per_;
          memory = m_ - per_ - 1;
        } else {
          j += i - ell_;
          memory = -1;
        }
      }
    } else {
      while (j <= n - m_) {
        long i = ell_ + 1;
        while (i < m_ && x_[i] == y[i + j]) ++i;
        if (i >= m_) {
          i = ell_;
          while (i >= 0 && x_[i] == y[i + j]) --i;
          if (i < 0 && at_unit_start(j)) return true;
          j += per_;
        } else {
          j += i - ell_;
        }
      }
    }
    return false;
  }

 private:
  // The start (less one) of the maximal suffix of the code for the byte order, or for the
  // reversed order; its period in period.
  long maximal_suffix(bool reversed, long& period) const {
    long ms = -1, j = 0, k = 1;
    period = 1;
    while (j + k < m_) {
      const u8 a = x_[j + k];
      const u8 b = x_[ms + k];
      if (reversed ? a > b : a < b) {
        j += k;
        k = 1;
        period = j - ms;
      } else if (a == b) {
        if (k != period) {
          ++k;
        } else {
          j += period;
          k = 1;
        }
      } else {
        ms = j;
        j = ms + 1;
        k = period = 1;
      }
    }
    return ms;
  }

  const u8* x_;
  long m_;
  long ell_ = 0;
  long per_ = 1;
  bool periodic_ = false;
};

class ArrayLines : public ConceptLines {
 public:
  explicit ArrayLines(const TextArray& lines) : lines_(lines) {}
  void restart() override { next_ = 0; }
  bool next(std::string_view& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }

 private:
  const TextArray& lines_;
  std::size_t next_ = 0;
};

}  // namespace

std::size_t ConceptLines::longest() {
  if (!longest_) {
    std::size_t n = 0;
    restart();
    for (std::string_view line; next(line);) n = std::max(n, line.size());
    longest_ = n;
  }
  return *longest_;
}

namespace {

// Per code, whatever holds its text: its length and where it begins, its view and number in
// the automaton's list, the line that marked it, its place among the sorted codes, the runs
// of the trie's levels (two lists that may hold twice what they need) and its mark of a
// complete text.
constexpr std::size_t k_per_code = 1 + sizeof(std::size_t) + sizeof(std::string_view) + 3 * sizeof(std::uint32_t) +
                                   2 * 2 * 2 * sizeof(std::size_t) + 1;

std::size_t automaton_memory(std::size_t automaton_bytes) {
  return (automaton_bytes + 1) * (sizeof(CodeAutomaton::Node) + 1);
}

}  // namespace

std::size_t ConceptTexts::memory(std::size_t codes, std::size_t automaton_bytes) {
  return codes * (k_per_code + k_concept_text_kept) + automaton_memory(automaton_bytes);
}

std::size_t ConceptTexts::grown_memory(std::size_t codes) {
  // Each code's first and last piece besides.
  return codes * (k_per_code + 2 * sizeof(std::uint32_t));
}

void ConceptTexts::append_to_pieces(std::size_t code, std::string_view bytes) {
  if (last_[code] != k_no_piece) {
    // Most often what comes fits in the last piece.
    Piece& p = piece(last_[code]);
    if (p.used + bytes.size() <= sizeof(Piece::bytes)) {
      std::memcpy(p.bytes + p.used, bytes.data(), bytes.size());
      p.used = static_cast<std::uint8_t>(p.used + bytes.size());
      return;
    }
  }
  while (!bytes.empty() && whole_) {
    std::uint32_t n = last_[code];
    if (n == k_no_piece || piece(n).used == sizeof(Piece::bytes)) {
      if (pieces_ % k_block_pieces == 0) {
        // A block more, and room for the texts put together at the end (as long as they are
        // now, and what comes): no more than they may take.
        const std::size_t taken = (blocks_.size() + 1) * k_block_pieces * sizeof(Piece);
        if (taken + text_bytes_ + bytes.size() > grown_within_ || pieces_ == k_no_piece - k_block_pieces) {
          whole_ = false;
          return;
        }
        blocks_.push_back(std::make_unique<Piece[]>(k_block_pieces));
      }
      const std::uint32_t added = pieces_++;
      piece(added) = Piece{k_no_piece, 0, {}};
      if (n == k_no_piece) {
        first_[code] = added;
      } else {
        piece(n).next = added;
      }
      last_[code] = n = added;
    }
    Piece& p = piece(n);
    const std::size_t k = std::min(bytes.size(), sizeof(Piece::bytes) - p.used);
    std::memcpy(p.bytes + p.used, bytes.data(), k);
    p.used = static_cast<std::uint8_t>(p.used + k);
    bytes.remove_prefix(k);
  }
}

void ConceptTexts::add_name(std::size_t code, std::string_view name) {
  std::size_t length = lengths_[code];
  const std::size_t taken = std::min(name.size(), k_concept_text_kept - length);
  const bool comma = length + taken < k_concept_text_kept;
  if (grown_) {
    char added[k_concept_text_kept + 1];
    if (taken != 0) std::memcpy(added, name.data(), taken);
    if (comma) added[taken] = ',';
    append_to_pieces(code, std::string_view(added, taken + (comma ? 1 : 0)));
  } else if (filling_) {
    char* text = texts_.data() + start_of(code);
    if (taken != 0) std::memcpy(text + length, name.data(), taken);
    if (comma) text[length + taken] = ',';
  }
  lengths_[code] = static_cast<std::uint8_t>(length + taken + (comma ? 1 : 0));
  text_bytes_ += taken + (comma ? 1 : 0);
}

void ConceptTexts::put_together() {
  starts_.resize(lengths_.size() + 1, 0);
  for (std::size_t c = 0; c < lengths_.size(); ++c) starts_[c + 1] = starts_[c] + lengths_[c];
  texts_.resize(starts_.back());
  for (std::size_t c = 0; c < lengths_.size(); ++c) {
    char* to = texts_.data() + starts_[c];
    for (std::uint32_t n = first_[c]; n != k_no_piece; n = piece(n).next) {
      std::memcpy(to, piece(n).bytes, piece(n).used);
      to += piece(n).used;
    }
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  first_ = {};
  last_ = {};
}

ConceptTexts::ConceptTexts(const std::vector<std::string_view>& codes, ConceptLines& lines,
                           std::size_t direct_from, TextRoom room, std::size_t grown_within)
    : lengths_(codes.size(), 0) {
  if (direct_from < 2) direct_from = 2;
  Split split;
  split.in_automaton.reserve(codes.size());
  split.id_of.reserve(codes.size());
  const std::size_t longest_line = lines.longest();
  for (std::uint32_t c = 0; c < codes.size(); ++c) {
    // A code longer than every line is in none: its text stays empty.
    if (codes[c].size() > longest_line) continue;
    if (codes[c].size() >= direct_from) {
      split.direct.push_back(c);
    } else {
      split.in_automaton.push_back(codes[c]);
      split.id_of.push_back(c);
    }
  }

  if (room == TextRoom::grown) {
    grown_ = true;
    grown_within_ = grown_within;
    first_.assign(codes.size(), k_no_piece);
    last_.assign(codes.size(), k_no_piece);
    read_lines(codes, split, lines);
    if (whole_) put_together();
    return;
  }
  // Sized: a slot of the longest text for each code, unless that would come to much: then the
  // lengths are found first and the texts take only what they need.
  if (room == TextRoom::sized && codes.size() * k_concept_text_kept > k_slots_at_most) {
    filling_ = false;
    read_lines(codes, split, lines);
    starts_.resize(codes.size() + 1, 0);
    for (std::size_t c = 0; c < codes.size(); ++c) starts_[c + 1] = starts_[c] + lengths_[c];
    std::fill(lengths_.begin(), lengths_.end(), 0);
  }
  texts_.resize(starts_.empty() ? codes.size() * k_concept_text_kept : starts_.back());
  filling_ = true;
  read_lines(codes, split, lines);
}

void ConceptTexts::read_lines(const std::vector<std::string_view>& codes, const Split& split,
                              ConceptLines& lines) {
  std::size_t collecting = split.in_automaton.size();
  if (collecting != 0) {
    // Built for each reading: the automaton shortens its links past the codes whose texts
    // are complete.
    std::vector<bool> complete(split.in_automaton.size(), false);
    // Grown, the automaton takes its room out of what the texts are given.
    CodeAutomaton automaton(split.in_automaton, grown_ ? grown_within_ : SIZE_MAX);
    if (!automaton.built()) {
      whole_ = false;
      return;
    }
    if (grown_) grown_within_ -= std::min(grown_within_, automaton.memory());
    std::vector<std::uint32_t> marked(split.in_automaton.size(), 0);  // the line (from 1) that marked it
    lines.restart();
    std::string_view line;
    for (std::uint32_t stamp = 1; collecting != 0 && whole_ && lines.next(line); ++stamp) {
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
        add_name(split.id_of[c], name);
        if (lengths_[split.id_of[c]] == k_concept_text_kept) {
          complete[c] = true;
          --collecting;
        }
      };
      automaton.scan(line, is_marked, found, complete);
    }
  }

  for (const std::uint32_t c : split.direct) {
    if (!whole_) return;
    const TwoWaySearch search(codes[c]);
    lines.restart();
    for (std::string_view line; lengths_[c] < k_concept_text_kept && whole_ && lines.next(line);) {
      if (line.size() >= codes[c].size() && search.found_in(line)) add_name(c, concept_name(line));
    }
  }
}

TextArray concept_texts(const TextArray& codes, const TextArray& lines, std::size_t direct_from, TextRoom room) {
  std::unordered_map<std::string_view, std::uint32_t> id_of;
  std::vector<std::string_view> distinct;
  std::vector<std::uint32_t> id_of_code;
  id_of_code.reserve(codes.size());
  for (const Text& c : codes) {
    const auto [it, added] = id_of.try_emplace(c, static_cast<std::uint32_t>(distinct.size()));
    if (added) distinct.push_back(c);
    id_of_code.push_back(it->second);
  }
  ArrayLines source(lines);
  const ConceptTexts texts(distinct, source, direct_from, room);
  TextArray out;
  out.reserve(codes.size());
  for (const std::uint32_t id : id_of_code) out.emplace_back(texts.text(id));
  return out;
}
