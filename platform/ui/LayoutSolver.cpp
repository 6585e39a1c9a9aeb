/*
 * Keeps a simplex tableau in solved form and optimises it again after a constraint is added, so a
 * variable's value can be read straight from its row. A constraint becomes a row over symbols,
 * gets a subject to solve for, and is substituted into the rest of the tableau before the pivots
 * run. When no subject can be picked directly, a temporary artificial symbol settles whether the
 * constraint can hold. The state lives in Impl, and a variable has to be created before a
 * constraint names it.
 */
#include "platform/ui/LayoutSolver.h"

#include <cmath>
#include <limits>

namespace ui {

namespace {

constexpr double kEpsilon = 1e-8;
bool NearZero(double v) { return std::abs(v) < kEpsilon; }

}  // namespace

// The tableau's types have a name outside this file because the solver's state, which
// the header declares, holds them.
namespace tableau {

enum class SymbolType : uint8_t { Invalid, External, Slack, Error, Dummy };

using Symbol = int;  // index into the symbol table; 0 is invalid

// A row of the tableau:  basic = constant + Σ cells.
struct Row {
  double constant = 0;
  std::map<Symbol, double> cells;

  void insert(Symbol s, double coefficient) {
    double& c = cells[s];
    // Repeated symbols add up and a sum near zero loses its cell, so x - x leaves nothing and an
    // empty map means a constant row.
    c += coefficient;
    if (NearZero(c)) cells.erase(s);
  }
  void insert(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    for (const auto& [s, c] : other.cells) insert(s, c * coefficient);
  }
  void reverseSign() {
    constant = -constant;
    for (auto& cell : cells) cell.second = -cell.second;
  }
  // Solves for s: the row becomes  s = ...
  void solveFor(Symbol s) {
    // 0 = 10 + 2x - s solved for x has the factor -1/2 and gives x = -5 + 0.5s. The symbol must
    // have a cell, as at() throws without one.
    const double coefficient = -1.0 / cells.at(s);
    cells.erase(s);
    constant *= coefficient;
    for (auto& cell : cells) cell.second *= coefficient;
  }
  // The row was  lhs = ...; it becomes  rhs = ...
  void solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
  }
  double coefficientFor(Symbol s) const {
    auto it = cells.find(s);
    return it == cells.end() ? 0.0 : it->second;
  }
  void substitute(Symbol s, const Row& row) {
    auto it = cells.find(s);
    if (it == cells.end()) return;
    const double coefficient = it->second;
    cells.erase(it);
    insert(row, coefficient);
  }
};

}  // namespace tableau

// Between pivots, a basic symbol is a key of rows and stands in no cells; the other symbols are
// zero, so a row's constant is its basic symbol's value.
struct LayoutSolver::Impl {
  using SymbolType = tableau::SymbolType;
  using Symbol = tableau::Symbol;
  using Row = tableau::Row;

  // Slot 0 is taken so that symbol 0 can mean "none".
  std::vector<SymbolType> types{SymbolType::Invalid};
  std::map<Symbol, Row> rows;
  std::vector<Symbol> variables;  // the external symbol of each variable
  Row objective;
  std::unique_ptr<Row> artificial;

  Symbol newSymbol(SymbolType type) {
    types.push_back(type);
    return static_cast<Symbol>(types.size() - 1);
  }

  void substitute(Symbol s, const Row& row) {
    for (auto& entry : rows) entry.second.substitute(s, row);
    objective.substitute(s, row);
    if (artificial) artificial->substitute(s, row);
  }

  // The first symbol (in creation order) whose increase lowers the objective.
  Symbol enteringSymbol(const Row& obj) const {
    for (const auto& [s, c] : obj.cells) {
      // A dummy marks a required equality and must stay zero, so it may not enter.
      if (types[s] != SymbolType::Dummy && c < 0) return s;
    }
    return 0;
  }

  // The basic symbol whose row limits the entering symbol first (minimum ratio).
  std::map<Symbol, Row>::iterator leavingRow(Symbol entering) {
    double ratio = std::numeric_limits<double>::max();
    auto found = rows.end();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      // An external symbol may have either sign, so its row sets no limit; once basic, it stays
      // basic.
      if (types[it->first] == SymbolType::External) continue;
      const double c = it->second.coefficientFor(entering);
      if (c < 0) {
        // The row s = 10 - 2e lets e grow to 10 / 2 = 5 before s reaches zero. On a tie the lower
        // symbol's row stays chosen, which together with the entering order prevents cycling.
        const double r = -it->second.constant / c;
        if (r < ratio) {
          ratio = r;
          found = it;
        }
      }
    }
    return found;
  }

  // obj must be the objective or *artificial itself, not a copy: substitute rewrites those two in
  // place, and the loop reads the result to pick the next entering symbol.
  bool optimize(const Row& obj) {
    for (int guard = 0; guard < 100000; ++guard) {
      const Symbol entering = enteringSymbol(obj);
      if (!entering) return true;
      auto it = leavingRow(entering);
      if (it == rows.end()) return false;  // unbounded: cannot happen with weighted errors
      const Symbol leaving = it->first;
      // The row leaves the map before it is solved, so substitute does not apply it to itself.
      Row row = std::move(it->second);
      rows.erase(it);
      row.solveFor(leaving, entering);
      substitute(entering, row);
      rows[entering] = std::move(row);
    }
    return false;
  }

  Symbol anyPivotable(const Row& row) const {
    for (const auto& [s, c] : row.cells) {
      if (types[s] == SymbolType::Slack || types[s] == SymbolType::Error) return s;
    }
    return 0;
  }

  // Expects a constant of at least zero. The artificial symbol equals the row's expression, so the
  // constraint can hold only if minimising brings it down to zero.
  bool addWithArtificialVariable(const Row& row) {
    const Symbol art = newSymbol(SymbolType::Slack);
    rows[art] = row;
    artificial = std::make_unique<Row>(row);
    optimize(*artificial);
    const bool success = NearZero(artificial->constant);
    artificial.reset();
    if (auto it = rows.find(art); it != rows.end()) {
      Row artRow = std::move(it->second);
      rows.erase(it);
      if (artRow.cells.empty()) return success;
      const Symbol entering = anyPivotable(artRow);
      if (!entering) return false;
      artRow.solveFor(art, entering);
      substitute(entering, artRow);
      rows[entering] = std::move(artRow);
    }
    // Dropping the symbol's cells fixes it at zero for good.
    for (auto& entry : rows) entry.second.cells.erase(art);
    objective.cells.erase(art);
    return success;
  }
};

LayoutSolver::LayoutSolver() : impl_(std::make_unique<Impl>()) {}
LayoutSolver::~LayoutSolver() = default;

LayoutSolver::Variable LayoutSolver::newVariable() {
  impl_->variables.push_back(impl_->newSymbol(Impl::SymbolType::External));
  return static_cast<Variable>(impl_->variables.size() - 1);
}

double LayoutSolver::strengthForPriority(float priority) {
  if (priority >= 1000) return kRequired;
  // 250 gives 10^2 = 100 and 750 gives 10^6; priorities below 1 count as 1.
  return std::pow(10.0, std::max(priority, 1.0f) / 125.0);
}

bool LayoutSolver::addConstraint(const std::vector<Term>& terms, double constant, Relation relation, double strength) {
  Impl& s = *impl_;
  const bool required = strength < 0;
  Impl::Row row;
  row.constant = constant;
  for (const Term& term : terms) {
    if (NearZero(term.coefficient) || term.variable < 0 || static_cast<size_t>(term.variable) >= s.variables.size()) {
      continue;
    }
    const Impl::Symbol symbol = s.variables[static_cast<size_t>(term.variable)];
    // Cells may not hold basic symbols, so a basic variable is replaced by its row.
    if (auto it = s.rows.find(symbol); it != s.rows.end()) {
      row.insert(it->second, term.coefficient);
    } else {
      row.insert(symbol, term.coefficient);
    }
  }

  Impl::Symbol marker = 0, other = 0;
  if (relation != Relation::Equal) {
    // x - 100 <= 0 becomes x - 100 + slack = 0 with slack >= 0. An optional one also subtracts an
    // error, which absorbs any excess at a cost of strength per unit.
    const double sign = relation == Relation::LessThanOrEqual ? 1.0 : -1.0;
    marker = s.newSymbol(Impl::SymbolType::Slack);
    row.insert(marker, sign);
    if (!required) {
      other = s.newSymbol(Impl::SymbolType::Error);
      row.insert(other, -sign);
      s.objective.insert(other, strength);
    }
  } else if (!required) {
    marker = s.newSymbol(Impl::SymbolType::Error);
    other = s.newSymbol(Impl::SymbolType::Error);
    // The two errors take the positive and the negative part of the deviation, so either direction
    // costs the same.
    row.insert(marker, -1.0);
    row.insert(other, 1.0);
    s.objective.insert(marker, strength);
    s.objective.insert(other, strength);
  } else {
    marker = s.newSymbol(Impl::SymbolType::Dummy);
    row.insert(marker, 1.0);
  }
  // With the constant at least zero, solving for a symbol with a negative coefficient gives it a
  // valid value: 3 - s = 0 yields s = 3.
  if (row.constant < 0) row.reverseSign();

  // The subject: an external symbol, else a marker that can enter with a negative
  // coefficient.
  Impl::Symbol subject = 0;
  // Choosing externals first keeps them out of the rows of symbols that must not go negative.
  for (const auto& [symbol, c] : row.cells) {
    if (s.types[symbol] == Impl::SymbolType::External) {
      subject = symbol;
      break;
    }
  }
  auto pivotable = [&](Impl::Symbol sym) {
    return sym && (s.types[sym] == Impl::SymbolType::Slack || s.types[sym] == Impl::SymbolType::Error) &&
           row.coefficientFor(sym) < 0;
  };
  if (!subject && pivotable(marker)) subject = marker;
  if (!subject && pivotable(other)) subject = other;

  bool ok = true;
  if (!subject) {
    bool allDummies = true;
    for (const auto& [symbol, c] : row.cells) allDummies = allDummies && s.types[symbol] == Impl::SymbolType::Dummy;
    if (allDummies) {
      // After a required x = 5, adding x = 7 leaves only dummies and the constant 2, a
      // contradiction; adding x = 5 again leaves 0 and is merely redundant.
      if (NearZero(row.constant)) {
        subject = marker;
      } else {
        ok = false;
      }
    }
  }
  if (ok && !subject) {
    // The artificial phase pivots the tableau and may leave it changed when it fails, so
    // it works on a copy that replaces the tableau only on success.
    auto savedRows = s.rows;
    Impl::Row savedObjective = s.objective;
    ok = s.addWithArtificialVariable(row);
    if (!ok) {
      s.rows = std::move(savedRows);
      s.objective = std::move(savedObjective);
    }
  } else if (ok) {
    row.solveFor(subject);
    s.substitute(subject, row);
    s.rows[subject] = std::move(row);
  }
  if (ok) ok = s.optimize(s.objective);
  return ok;
}

double LayoutSolver::value(Variable variable) const {
  // Unknown variables, and those no row determines, read as 0.
  if (variable < 0 || static_cast<size_t>(variable) >= impl_->variables.size()) return 0;
  auto it = impl_->rows.find(impl_->variables[static_cast<size_t>(variable)]);
  return it == impl_->rows.end() ? 0 : it->second.constant;
}

}  // namespace ui
