// A Cassowary-style incremental simplex solver for linear equalities and inequalities
// with strengths, written from the published algorithm (Badros, Borning and Stuckey,
// "The Cassowary linear arithmetic constraint solving algorithm", 2001). Required
// constraints must hold; the others are kept as closely as their strengths allow,
// minimising the weighted sum of their errors. Layout builds one solver per pass.
//
// Thread safety: a solver is a value used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ui {

class LayoutSolver {
 public:
  using Variable = int;
  struct Term {
    Variable variable;
    double coefficient;
  };
  enum class Relation { LessThanOrEqual, Equal, GreaterThanOrEqual };
  // The strength of a required constraint.
  static constexpr double kRequired = -1;

  LayoutSolver();
  ~LayoutSolver();
  LayoutSolver(const LayoutSolver&) = delete;
  LayoutSolver& operator=(const LayoutSolver&) = delete;

  Variable newVariable();
  // Adds  Σ terms + constant  (relation)  0. False, with nothing added, when a required
  // constraint cannot hold together with the required ones before it.
  bool addConstraint(const std::vector<Term>& terms, double constant, Relation relation, double strength = kRequired);
  // The variable's value in the current solution.
  double value(Variable variable) const;

  // The weight of a layout priority below 1000 (required); each step of 125 is a
  // factor of ten, so 999 outweighs 750, 750 outweighs 250 and 250 outweighs 50 many times.
  static double strengthForPriority(float priority);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
