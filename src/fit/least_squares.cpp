// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

namespace kalvory {
namespace {

// A residual that is not a finite number counts as this one: its square is
// still finite, so MINPACK sees a step onto it as a huge increase and tries a
// shorter one.
constexpr double kRejectedResidual = 1e100;

// The residual function as Eigen's Levenberg-Marquardt and NumericalDiff ask
// for it.
class Residuals {
 public:
  using Scalar = double;
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  // Both sizes are dynamic, so Eigen takes them at run time from inputs() and values(), that is,
  // from the ResidualFunction's counts.
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

  // Only the address is kept, so the ResidualFunction must outlive this functor and any solver
  // built on it.
  explicit Residuals(const ResidualFunction& function) : function_(&function) {}

  Eigen::Index inputs() const { return function_->parameters; }
  Eigen::Index values() const { return function_->residuals; }

  // Returning 0 tells MINPACK to go on. A non-finite residual is replaced rather than reported, so
  // a trial step onto it is only rejected and the fit does not end.
  int operator()(const Eigen::VectorXd& theta, Eigen::VectorXd& residuals) const {
    function_->evaluate(theta, residuals);
    residuals =
        residuals.unaryExpr([](double r) { return std::isfinite(r) ? r : kRejectedResidual; });
    return 0;
  }

 protected:
  const ResidualFunction* function_;
};

// A Jacobian that is not finite would spoil the step: the run then stops at
// the last point it accepted (a negative answer asks MINPACK to stop).
class AnalyticResiduals : public Residuals {
 public:
  using Residuals::Residuals;
  // A negative return ends the run as UserAsked, which StopOf turns into Failed.
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) const {
    function_->jacobian(theta, jacobian);
    return jacobian.allFinite() ? 0 : -1;
  }
};

// Wraps Residuals in Eigen's NumericalDiff in its default mode, so the Jacobian comes from
// difference quotients of the same finite-guarded residuals.
class DifferencedResiduals : public Eigen::NumericalDiff<Residuals> {
 public:
  explicit DifferencedResiduals(const ResidualFunction& function)
      : Eigen::NumericalDiff<Residuals>(Residuals(function)) {}
  // The count of evaluations the differences took, as MINPACK adds them up.
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) const {
    // Each call of Residuals inside the differences is a residual evaluation, and MINPACK counts
    // them toward maxfev.
    const int evaluations = Eigen::NumericalDiff<Residuals>::df(theta, jacobian);
    return jacobian.allFinite() ? evaluations : -1;
  }
};

// Copies theta's entries in index order into a new vector.
std::vector<double> ToVector(const Eigen::VectorXd& theta) {
  return {theta.data(), theta.data() + theta.size()};
}

// Evaluates once more with the caller's raw residuals, without the kRejectedResidual substitution.
// This evaluation is not counted in the solver's nfev, so result.evaluations leaves it out.
double PlainSumOfSquares(const ResidualFunction& function, const Eigen::VectorXd& theta) {
  Eigen::VectorXd residuals(function.residuals);
  function.evaluate(theta, residuals);
  double sum = 0.0;
  for (const double r : residuals) sum += r * r;
  return sum;
}

// Groups Eigen's stop statuses into the four kinds callers see. UserAsked comes only from a df
// that returned a negative value.
LeastSquaresStop StopOf(Eigen::LevenbergMarquardtSpace::Status status) {
  using enum Eigen::LevenbergMarquardtSpace::Status;
  switch (status) {
    case TooManyFunctionEvaluation:
      return LeastSquaresStop::LimitReached;
    case UserAsked:
      return LeastSquaresStop::Failed;
    case ImproperInputParameters:
      return LeastSquaresStop::Refused;
    default:
      // The tolerances met (1 to 4), or tolerances below what the machine's
      // precision can resolve (6 to 8): in both, no step reduces the sum of
      // squares any further.
      return LeastSquaresStop::Converged;
  }
}

// For example, 1 gives "1 iteration" and 7 gives "7 iterations".
std::string Iterations(int count) {
  return std::to_string(count) + (count == 1 ? " iteration" : " iterations");
}

// Refused falls through to the generic message. The Refused results built by LeastSquaresFit write
// their own messages instead.
std::string MessageOf(const LeastSquaresResult& result) {
  switch (result.stop) {
    case LeastSquaresStop::Converged:
      return LeastSquaresConvergedMessage(result.iterations);
    case LeastSquaresStop::LimitReached:
      return "Least squares did not converge within " + std::to_string(result.evaluations) +
             " evaluations";
    case LeastSquaresStop::Failed:
      return "Least squares stopped after " + Iterations(result.iterations) +
             ": the model has no finite derivatives at its parameters";
    case LeastSquaresStop::Refused:
      break;
  }
  return "Least squares could not start";
}

// Functor is AnalyticResiduals or DifferencedResiduals. Both give operator() and df, which is all
// LevenbergMarquardt calls.
template <typename Functor>
LeastSquaresResult Minimise(Functor functor, const ResidualFunction& function,
                            const std::vector<double>& start, const LeastSquaresOptions& options) {
  // Copies the start into an owned vector, which the solver then moves in place.
  Eigen::VectorXd theta =
      Eigen::Map<const Eigen::VectorXd>(start.data(), static_cast<Eigen::Index>(start.size()));
  Eigen::LevenbergMarquardt<Functor> solver(functor);
  // One tolerance serves as both ftol and xtol, as LeastSquaresOptions describes.
  solver.parameters.ftol = options.tolerance;
  solver.parameters.xtol = options.tolerance;
  // A maxEvaluations of zero or below becomes 1.
  solver.parameters.maxfev = std::max(options.maxEvaluations, 1);

  LeastSquaresResult result;
  // minimizeInit evaluates the residuals at the start. It returns NotStarted, or a stop status
  // right away.
  Eigen::LevenbergMarquardtSpace::Status status = solver.minimizeInit(theta);
  // Each minimizeOneStep takes one Jacobian, so this counter is the number of Jacobians taken.
  while (status == Eigen::LevenbergMarquardtSpace::NotStarted ||
         status == Eigen::LevenbergMarquardtSpace::Running) {
    ++result.iterations;
    status = solver.minimizeOneStep(theta);
  }
  result.params = ToVector(theta);
  // Recomputed from the raw residuals. If the final point had a non-finite residual, the sum is
  // not finite.
  result.sumOfSquares = PlainSumOfSquares(function, theta);
  result.evaluations = static_cast<int>(solver.nfev);
  result.stop = StopOf(status);
  result.message = MessageOf(result);
  return result;
}

// The fit of four parameters: MINPACK's lmder step for step as Eigen's
// LevenbergMarquardt::minimizeOneStep and lmpar2 take it, with Eigen's own
// types and expressions, so that every value is the same to the last bit
// (the optimum of a flat table moves by 1e-9 when one rounding differs), on
// storage taken once per fit: Eigen's class makes a new QR factorisation and
// new vectors and matrices at every step.
namespace four {

using Status = Eigen::LevenbergMarquardtSpace::Status;
using Qr = Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
// The parameter count. Every storage vector of length four and every loop bound below uses it.
constexpr Eigen::Index kN = 4;

// All Solvers on one thread share the same thread-local buffers through their references. Only one
// may be in use on a thread at a time, and it must not outlive the FourParameterResiduals it
// holds.
class Solver {
 public:
  // storage_ is sized from m_, which works only because m_ is declared and so initialised before
  // storage_.
  Solver(const FourParameterResiduals& function, const LeastSquaresOptions& options)
      : function_(function),
        m_(function.Residuals()),
        ftol_(options.tolerance),
        xtol_(options.tolerance),
        maxfev_(std::max(options.maxEvaluations, 1)),
        storage_(StorageFor(m_)),
        fvec_(storage_.fvec),
        trial_(storage_.trial),
        wa4_(storage_.wa4),
        fjac_(storage_.fjac),
        trialJac_(storage_.trialJac),
        s_(storage_.s),
        qr_(storage_.qr),
        diag_(storage_.diag),
        qtf_(storage_.qtf),
        wa1_(storage_.wa1),
        wa2_(storage_.wa2),
        wa3_(storage_.wa3),
        step_(storage_.step),
        lmWa1_(storage_.lmWa1),
        lmWa2_(storage_.lmWa2),
        sdiag_(storage_.sdiag),
        qrWa_(storage_.qrWa) {}

  // MINPACK's start: the residuals, their norm and the Jacobian at x.
  Status Init(const Eigen::VectorXd& x) {
    // Counts the start's evaluation. That evaluation also writes the start's Jacobian, so OneStep
    // never calls a separate derivative.
    nfev_ = 1;
    Evaluate(x, fvec_, fjac_);
    fnorm_ = fvec_.stableNorm();
    par_ = 0.;
    return Status::NotStarted;
  }

  // Takes one Jacobian (the stored one) and tries trial steps until one is accepted or a stop test
  // fires. Running means one step was accepted with no stop.
  Status OneStep(Eigen::VectorXd& x) {
    using std::abs;
    using std::sqrt;
    // The Jacobian at x was written with x's residuals.
    if (!fjac_.allFinite()) return Status::UserAsked;

    // wa2_ briefly holds the Jacobian's column norms. They give the scaling and the gradient test
    // before wa2_ is reused for the trial point.
    wa2_ = fjac_.colwise().blueNorm();
    // Column-pivoted QR. Its matrixQR holds R in the upper triangle and the Householder vectors
    // below it.
    qr_.compute(fjac_);
    const Eigen::MatrixXd& r = qr_.matrixQR();
    const auto& permutation = qr_.colsPermutation().indices();

    // Only before the first accepted step. Zero columns get scale 1, and the bound is 100 times
    // the scaled norm of x. For example, x = 0 gives xnorm_ 0, so delta_ becomes 100.
    if (iter_ == 1) {
      for (Eigen::Index j = 0; j < kN; ++j) diag_[j] = (wa2_[j] == 0.) ? 1. : wa2_[j];
      xnorm_ = diag_.cwiseProduct(x).stableNorm();
      delta_ = kFactor * xnorm_;
      if (delta_ == 0.) delta_ = kFactor;
    }

    // Q^T f. Its first four entries are the ones lmpar and the gradient test use.
    wa4_ = fvec_;
    wa4_.applyOnTheLeft(qr_.householderQ().adjoint());
    qtf_ = wa4_.head(kN);

    // gnorm is the largest cosine between the residuals and a scaled Jacobian column. With kGtol
    // 0, the step below returns only when that cosine is exactly zero, for example when fnorm_ is
    // 0 at an exact fit, which StopOf reports as Converged.
    double gnorm = 0.;
    if (fnorm_ != 0.) {
      for (Eigen::Index j = 0; j < kN; ++j) {
        if (wa2_[permutation[j]] != 0.) {
          gnorm = (std::max)(gnorm, abs(r.col(j).head(j + 1).dot(qtf_.head(j + 1) / fnorm_) /
                                        wa2_[permutation[j]]));
        }
      }
    }
    if (gnorm <= kGtol) return Status::CosinusTooSmall;
    // The scaling can only grow from step to step.
    diag_ = diag_.cwiseMax(wa2_);

    do {
      // Writes step_ and par_. The step is taken as -step_ because lmpar solves J p = f.
      LmParameter();
      wa1_ = -step_;
      wa2_ = x + wa1_;
      const double pnorm = diag_.cwiseProduct(wa1_).stableNorm();
      // On the first iteration, the bound also shrinks to the first step's scaled length.
      if (iter_ == 1) delta_ = (std::min)(delta_, pnorm);

      // One evaluation gives both the trial residuals and their Jacobian, so an accepted point
      // needs no second call.
      Evaluate(wa2_, trial_, trialJac_);
      ++nfev_;
      const double fnorm1 = trial_.stableNorm();

      // actred is the actual relative reduction. It stays -1 unless fnorm1 < 10 fnorm_. For
      // example, fnorm_ = 2 and fnorm1 = 1 give 1 - 0.25 = 0.75. A kRejectedResidual trial gives
      // -1 and is rejected.
      double actred = -1.;
      if (0.1 * fnorm1 < fnorm_) actred = 1. - Eigen::numext::abs2(fnorm1 / fnorm_);
      // The predicted reduction of the linear model is (||R P^T p|| / fnorm)^2 plus twice the par
      // term. dirder is the directional derivative that the shrink factor below uses.
      wa3_ = r.triangularView<Eigen::Upper>() * (qr_.colsPermutation().inverse() * wa1_);
      const double temp1 = Eigen::numext::abs2(wa3_.stableNorm() / fnorm_);
      const double temp2 = Eigen::numext::abs2(sqrt(par_) * pnorm / fnorm_);
      const double prered = temp1 + temp2 / 0.5;
      const double dirder = -(temp1 + temp2);
      ratio_ = 0.;
      if (prered != 0.) ratio_ = actred / prered;

      // A poor ratio shrinks the bound by a factor between 0.1 and 0.5 and raises par. A ratio of
      // at least 0.75, or par of 0, sets the bound to twice the step length and halves par.
      if (ratio_ <= 0.25) {
        if (actred >= 0.) temp_ = 0.5;
        if (actred < 0.) temp_ = 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm_ || temp_ < 0.1) temp_ = 0.1;
        delta_ = temp_ * (std::min)(delta_, pnorm / 0.1);
        par_ /= temp_;
      } else if (!(par_ != 0. && ratio_ < 0.75)) {
        delta_ = pnorm / 0.5;
        par_ = 0.5 * par_;
      }

      // Swapping rather than copying keeps fjac_ as the Jacobian of the accepted point. The spare
      // buffers become the next trial's.
      if (ratio_ >= 1e-4) {
        // Accepted: its residuals and Jacobian become the current ones.
        x = wa2_;
        wa2_ = diag_.cwiseProduct(x);
        fvec_.swap(trial_);
        fjac_.swap(trialJac_);
        xnorm_ = wa2_.stableNorm();
        fnorm_ = fnorm1;
        ++iter_;
      }

      // The tests run after every trial, accepted or not, and the first that holds gives the
      // status. The combined ftol and xtol test comes before each one alone. The evaluation limit
      // comes after them, so a fit meeting a tolerance on its last allowed evaluation still
      // reports Converged.
      if (abs(actred) <= ftol_ && prered <= ftol_ && 0.5 * ratio_ <= 1. &&
          delta_ <= xtol_ * xnorm_) {
        return Status::RelativeErrorAndReductionTooSmall;
      }
      if (abs(actred) <= ftol_ && prered <= ftol_ && 0.5 * ratio_ <= 1.) {
        return Status::RelativeReductionTooSmall;
      }
      if (delta_ <= xtol_ * xnorm_) return Status::RelativeErrorTooSmall;
      if (nfev_ >= maxfev_) return Status::TooManyFunctionEvaluation;
      // These tests use machine epsilon in place of the tolerances. They stop the run when the
      // asked tolerance is finer than the arithmetic can resolve.
      constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
      if (abs(actred) <= kEpsilon && prered <= kEpsilon && 0.5 * ratio_ <= 1.) {
        return Status::FtolTooSmall;
      }
      if (delta_ <= kEpsilon * xnorm_) return Status::XtolTooSmall;
      if (gnorm <= kEpsilon) return Status::GtolTooSmall;
    } while (ratio_ < 1e-4);
    return Status::Running;
  }

  // Counts Init's evaluation and every trial point. No separate Jacobian evaluations are made.
  int Evaluations() const { return nfev_; }

  // The sum of the squares of the residuals at the last accepted point.
  double SumOfSquares() const {
    // Uses the stored residuals, so no extra evaluation is made. If no step was ever accepted and
    // the start had a non-finite residual, that residual counts as kRejectedResidual squared.
    double sum = 0.0;
    for (const double value : fvec_) sum += value * value;
    return sum;
  }

 private:
  // Every vector and matrix of a fit. A thread keeps one set and sizes it to
  // each fit's points, so that a batch of tables of one length allocates
  // nothing after its first fit.
  struct Storage {
    Eigen::VectorXd fvec, trial, wa4;
    Eigen::MatrixXd fjac, trialJac, s;
    Qr qr;
    Eigen::VectorXd diag, qtf, wa1, wa2, wa3, step;
    Eigen::VectorXd lmWa1, lmWa2, sdiag, qrWa;
  };

  // Eigen's resize does nothing when the size is unchanged, so fits of equal length reuse the
  // buffers. The QR object is left to size itself in compute.
  static Storage& StorageFor(Eigen::Index m) {
    thread_local Storage storage;
    for (Eigen::VectorXd* v : {&storage.fvec, &storage.trial, &storage.wa4}) v->resize(m);
    for (Eigen::MatrixXd* j : {&storage.fjac, &storage.trialJac, &storage.s}) j->resize(m, kN);
    for (Eigen::VectorXd* v : {&storage.diag, &storage.qtf, &storage.wa1, &storage.wa2,
                               &storage.wa3, &storage.step, &storage.lmWa1, &storage.lmWa2,
                               &storage.sdiag, &storage.qrWa}) {
      v->resize(kN);
    }
    return storage;
  }

  static constexpr double kFactor = 100.;  // MINPACK's initial step bound factor
  static constexpr double kGtol = 0.;      // Eigen's default, as LeastSquaresFit runs it

  // MatrixXd is column-major, so jacobian.data() has exactly the jacobian[k * m + i] layout that
  // Evaluate writes. Only residuals are guarded here. A non-finite Jacobian is caught by OneStep's
  // allFinite test.
  void Evaluate(const Eigen::VectorXd& x, Eigen::VectorXd& residuals,
                Eigen::MatrixXd& jacobian) const {
    function_.Evaluate(x.data(), residuals.data(), jacobian.data());
    for (double& value : residuals) {
      if (!std::isfinite(value)) value = kRejectedResidual;
    }
  }

  // MINPACK's lmpar (Eigen's lmpar2): the Levenberg-Marquardt parameter par_
  // and the step step_ within the bound delta_.
  void LmParameter() {
    using std::abs;
    using std::sqrt;
    // The smallest positive normalised double. It keeps par positive when both bounds are zero.
    const double dwarf = (std::numeric_limits<double>::min)();
    const Qr& qr = qr_;
    const Eigen::VectorXd& diag = diag_;
    const Eigen::VectorXd& qtb = qtf_;
    const double delta = delta_;
    double& par = par_;
    Eigen::VectorXd& x = step_;
    Eigen::VectorXd& wa1 = lmWa1_;
    Eigen::VectorXd& wa2 = lmWa2_;

    // First the Gauss-Newton step: R z = Q^T f is solved over the rank leading columns, the rest
    // of z is zeroed, and z is permuted back.
    const Eigen::Index rank = qr.rank();
    wa1 = qtb;
    wa1.tail(kN - rank).setZero();
    qr.matrixQR().topLeftCorner(rank, rank).triangularView<Eigen::Upper>().solveInPlace(
        wa1.head(rank));
    x = qr.colsPermutation() * wa1;

    wa2 = diag.cwiseProduct(x);
    double dxnorm = wa2.blueNorm();
    // If the scaled Gauss-Newton step is at most 10% longer than the bound, it is used with par 0.
    double fp = dxnorm - delta;
    if (fp <= 0.1 * delta) {
      par = 0;
      return;
    }
    // A lower bound for par from the Newton step at par 0, available only when R has full rank.
    // Otherwise it is 0.
    double parl = 0.;
    if (rank == kN) {
      wa1 = qr.colsPermutation().inverse() * diag.cwiseProduct(wa2) / dxnorm;
      qr.matrixQR().topLeftCorner(kN, kN).transpose().triangularView<Eigen::Lower>().solveInPlace(
          wa1);
      const double temp = wa1.blueNorm();
      parl = fp / delta / temp / temp;
    }
    // Scaled gradient. Its norm over delta is an upper bound on par.
    for (Eigen::Index j = 0; j < kN; ++j) {
      wa1[j] = qr.matrixQR().col(j).head(j + 1).dot(qtb.head(j + 1)) /
               diag[qr.colsPermutation().indices()(j)];
    }
    const double gnorm = wa1.stableNorm();
    double paru = gnorm / delta;
    if (paru == 0.) paru = dwarf / (std::min)(delta, 0.1);
    // Clamps the previous par into the bracket, or falls back to gnorm / dxnorm when that leaves
    // zero.
    par = (std::max)(par, parl);
    par = (std::min)(par, paru);
    if (par == 0.) par = gnorm / dxnorm;

    // Copied once per call. QrSolve keeps the upper triangle intact and rebuilds its lower
    // triangle each time.
    s_ = qr.matrixQR();
    // At most 10 passes. It stops when the scaled step is within 10% of the bound, or when parl is
    // 0 and fp is negative and no longer rising.
    for (int iter = 1;; ++iter) {
      if (par == 0.) par = (std::max)(dwarf, 0.001 * paru);
      wa1 = sqrt(par) * diag;
      // Solves the least-squares system of J augmented by sqrt(par) D. It also leaves sdiag_ and
      // s_'s lower triangle holding that system's triangular factor, which the Newton correction
      // uses.
      QrSolve(qr.colsPermutation().indices(), wa1, qtb, x);
      wa2 = diag.cwiseProduct(x);
      dxnorm = wa2.blueNorm();
      const double previous = fp;
      fp = dxnorm - delta;
      if (abs(fp) <= 0.1 * delta || (parl == 0. && fp <= previous && previous < 0.) ||
          iter == 10) {
        return;
      }
      // The Newton correction.
      wa1 = qr.colsPermutation().inverse() * diag.cwiseProduct(wa2 / dxnorm);
      for (Eigen::Index j = 0; j < kN; ++j) {
        wa1[j] /= sdiag_[j];
        const double temp = wa1[j];
        for (Eigen::Index i = j + 1; i < kN; ++i) wa1[i] -= s_(i, j) * temp;
      }
      const double temp = wa1.blueNorm();
      const double parc = fp / delta / temp / temp;
      // Narrows the bracket around par from the sign of fp before the Newton update.
      if (fp > 0.) parl = (std::max)(parl, par);
      if (fp < 0.) paru = (std::min)(paru, par);
      par = (std::max)(parl, par + parc);
    }
  }

  // MINPACK's qrsolv on s_, which holds the factorisation's R.
  void QrSolve(const Qr::PermutationType::IndicesType& ipvt, const Eigen::VectorXd& diag,
               const Eigen::VectorXd& qtb, Eigen::VectorXd& x) {
    Eigen::MatrixXd& s = s_;
    Eigen::VectorXd& sdiag = sdiag_;
    Eigen::VectorXd& wa = qrWa_;
    // R's diagonal is saved in x because the rotations overwrite the diagonal. It is put back at
    // the end.
    x = s.diagonal();
    wa = qtb;
    // The lower triangle starts as R transposed. Givens rotations then fold each row of the
    // diagonal matrix into it, together with the matching entries of Q^T b.
    s.topLeftCorner(kN, kN).triangularView<Eigen::StrictlyLower>() =
        s.topLeftCorner(kN, kN).transpose();
    Eigen::JacobiRotation<double> givens;
    for (Eigen::Index j = 0; j < kN; ++j) {
      const Eigen::Index l = ipvt[j];
      // Rows after the first zero scale entry are not folded in.
      if (diag[l] == 0.) break;
      sdiag.tail(kN - j).setZero();
      sdiag[j] = diag[l];
      double qtbpj = 0.;
      for (Eigen::Index k = j; k < kN; ++k) {
        givens.makeGivens(-s(k, k), sdiag[k]);
        s(k, k) = givens.c() * s(k, k) + givens.s() * sdiag[k];
        const double temp = givens.c() * wa[k] + givens.s() * qtbpj;
        qtbpj = -givens.s() * wa[k] + givens.c() * qtbpj;
        wa[k] = temp;
        for (Eigen::Index i = k + 1; i < kN; ++i) {
          const double rotated = givens.c() * s(i, k) + givens.s() * sdiag[i];
          sdiag[i] = -givens.s() * s(i, k) + givens.c() * sdiag[i];
          s(i, k) = rotated;
        }
      }
    }
    // Only the leading part with nonzero diagonal is solved. The rest of the solution is zeroed,
    // which handles a singular factor.
    Eigen::Index nsing = 0;
    while (nsing < kN && sdiag[nsing] != 0) ++nsing;
    wa.tail(kN - nsing).setZero();
    s.topLeftCorner(nsing, nsing).transpose().triangularView<Eigen::Upper>().solveInPlace(
        wa.head(nsing));
    // Leaves the new factor's diagonal in sdiag_ and restores R's diagonal, so s_ holds R again
    // for the next call.
    sdiag = s.diagonal();
    s.diagonal() = x;
    // Undoes the column permutation.
    for (Eigen::Index j = 0; j < kN; ++j) x[ipvt[j]] = wa[j];
  }

  // A reference, so the residual object must outlive the Solver.
  const FourParameterResiduals& function_;
  const Eigen::Index m_;
  const double ftol_, xtol_;
  const int maxfev_;
  Storage& storage_;
  Eigen::VectorXd &fvec_, &trial_, &wa4_;
  Eigen::MatrixXd &fjac_, &trialJac_, &s_;
  Qr& qr_;
  Eigen::VectorXd &diag_, &qtf_, &wa1_, &wa2_, &wa3_, &step_;
  Eigen::VectorXd &lmWa1_, &lmWa2_, &sdiag_, &qrWa_;
  int nfev_ = 0;
  // Starts at 1 and grows only on accepted steps. Init does not reset it, so each Solver serves a
  // single fit.
  int iter_ = 1;
  // temp_ and ratio_ persist across trial steps, as in MINPACK's own loop.
  double fnorm_ = 0., xnorm_ = 0., delta_ = 0., par_ = 0., temp_ = 0., ratio_ = 0.;
};

}  // namespace four

}  // namespace

std::string LeastSquaresConvergedMessage(int iterations) {
  return "Least squares converged after " + Iterations(iterations);
}

// For example, (3, 4) gives "... (3 points for 4 parameters)".
std::string TooFewPointsMessage(int points, int parameters) {
  return "Least squares needs at least as many points as parameters (" + std::to_string(points) +
         " points for " + std::to_string(parameters) + " parameters)";
}

// Checks run in order, and each Refused result returns the start unchanged as params. The
// tolerance is not checked here but left to minimizeInit.
LeastSquaresResult LeastSquaresFit(const ResidualFunction& function,
                                   const std::vector<double>& start,
                                   const LeastSquaresOptions& options) {
  LeastSquaresResult refused;
  refused.params = start;
  if (function.parameters < 1 || start.size() != static_cast<size_t>(function.parameters)) {
    refused.message = "Least squares needs one start value for each of at least one parameter";
    return refused;
  }
  if (function.residuals < function.parameters) {
    refused.message = TooFewPointsMessage(function.residuals, function.parameters);
    return refused;
  }
  if (!std::all_of(start.begin(), start.end(), [](double v) { return std::isfinite(v); })) {
    refused.message = "Least squares needs start values that are finite numbers";
    return refused;
  }
  // An empty std::function selects forward differences.
  if (function.jacobian) return Minimise(AnalyticResiduals(function), function, start, options);
  return Minimise(DifferencedResiduals(function), function, start, options);
}

}  // namespace kalvory

namespace kalvory {

LeastSquaresResult LeastSquaresFit(const FourParameterResiduals& function,
                                   const std::array<double, 4>& start,
                                   const LeastSquaresOptions& options) {
  LeastSquaresResult result;
  result.params.assign(start.begin(), start.end());
  // The parameter count is fixed at four by the array type, so only the point count needs
  // checking.
  if (function.Residuals() < 4) {
    result.message = TooFewPointsMessage(function.Residuals(), 4);
    return result;
  }
  if (!std::all_of(start.begin(), start.end(), [](double v) { return std::isfinite(v); })) {
    result.message = "Least squares needs start values that are finite numbers";
    return result;
  }
  // As MINPACK refuses them.
  if (!(options.tolerance >= 0.0)) {
    // result.stop is still the default Refused, so MessageOf gives "Least squares could not
    // start". A NaN tolerance is refused too, since no comparison with NaN holds.
    result.message = MessageOf(result);
    return result;
  }
  Eigen::VectorXd theta(4);
  theta << start[0], start[1], start[2], start[3];
  // Uses this thread's shared storage, sized to the function's residual count.
  four::Solver solver(function, options);
  four::Status status = solver.Init(theta);
  while (status == four::Status::NotStarted || status == four::Status::Running) {
    ++result.iterations;
    status = solver.OneStep(theta);
  }
  result.params.assign(theta.data(), theta.data() + 4);
  // Unlike the general fit, this takes the sum from the stored residuals without evaluating again.
  result.sumOfSquares = solver.SumOfSquares();
  result.evaluations = solver.Evaluations();
  result.stop = StopOf(status);
  result.message = MessageOf(result);
  return result;
}

}  // namespace kalvory
