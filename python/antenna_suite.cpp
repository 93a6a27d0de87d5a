// The Python module antenna_suite._core: the library's routines elementwise
// over numpy arrays, and the rows of the sweep.  Every value is computed by
// the routines the programs call, on the single-precision values they store;
// this file only converts arguments, broadcasts and collects results.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <thread>
#include <condition_variable>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "antenna.h"
#include "calibrate.h"
#include "console/checked.h"
#include "constants.h"
#include "csv.h"
#include "field.h"
#include "imped_fast.h"
#include "figures.h"
#include "lab.h"
#include "lab_report.h"
#include "nsa_figure.h"
#include "model_file.h"
#include "mutual.h"
#include "options.h"
#include "run.h"
#include "scan.h"
#include "sci.h"
#include "site.h"
#include "sweep.h"
#include "touchstone.h"
#include "values.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using cfloat = std::complex<float>;
// Stands for "no value" in the numeric results: an empty library optional becomes this, and a
// complex result has it in both parts.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- arithmetic reports ------------------------------------------------------

// A domain error gives the routine's stated value (NaN); the report is not
// printed.  Per thread, as the library's handler is.
void ignore_report(const char*, int) {}
// Swaps the calling thread's report handler for the silent one and puts the previous one back on
// leaving the scope, also when an exception passes through. It has to live on the thread that
// computes, which is why run_elements makes one inside each worker. A copy would restore the
// handler twice, so copying is ruled out.
class Quiet {
 public:
  Quiet() : previous_(con::set_arithmetic_handler(ignore_report)) {}
  ~Quiet() { con::set_arithmetic_handler(previous_); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  con::ArithmeticHandler previous_;
};

// ---- arguments ---------------------------------------------------------------

std::string type_name(py::handle h) { return py::str(py::type::handle_of(h).attr("__name__")); }

// Being noreturn, it can end a function that must return a value, as in path_text, without a dummy
// return after it.
[[noreturn]] void wrong_type(const char* name, const char* expected, py::handle h) {
  throw py::type_error(std::string(name) + ": expected " + expected + ", got " + type_name(h));
}

// A numeric argument: a number or an array of numbers (bool and complex are
// not numbers here).
struct Operand {
  // With scalar set, value holds the number and array stays unused. A zero-dimensional numpy array
  // keeps scalar false and sits in array, so code that asks "is this one number?" has to test
  // ndim() == 0 as well.
  bool scalar = false;
  float value = 0;
  py::array_t<float> array;
};

// Turns one Python argument into single precision: plain floats and ints are taken directly, the
// rest goes through numpy.asarray and has its element type checked. The name is used in the error
// texts only.
Operand operand(py::handle h, const char* name) {
  Operand o;
  // Has to come before the int test: Python's bool is a subclass of int, so True would otherwise
  // be taken as 1.
  if (PyBool_Check(h.ptr())) wrong_type(name, "a number or an array of numbers", h);
  if (PyFloat_Check(h.ptr())) {
    o.scalar = true;
    o.value = static_cast<float>(PyFloat_AS_DOUBLE(h.ptr()));
    return o;
  }
  if (PyLong_Check(h.ptr())) {
    o.scalar = true;
    o.value = static_cast<float>(PyLong_AsDouble(h.ptr()));
    // An int too large for a double leaves an OverflowError set. It is cleared and the sign
    // decides the value: 10**400 becomes infinity and -10**400 minus infinity, as an overflowing
    // float would.
    if (PyErr_Occurred()) {
      PyErr_Clear();
      o.value = PyObject_RichCompareBool(h.ptr(), py::int_(0).ptr(), Py_LT) == 1 ? -INFINITY : INFINITY;
    }
    return o;
  }
  if (h.is_none() || PyUnicode_Check(h.ptr()) || PyBytes_Check(h.ptr()))
    wrong_type(name, "a number or an array of numbers", h);
  py::array a = py::module_::import("numpy").attr("asarray")(h);
  const char kind = a.dtype().kind();
  // Signed, unsigned and floating element types pass. Booleans, complex numbers, strings and
  // objects have other kind letters and are refused, except for an object array without elements,
  // which has nothing to convert.
  if (kind != 'i' && kind != 'u' && kind != 'f') {
    if (a.size() == 0 && kind == 'O') {
      // An empty list has no element type: no numbers, no values.
    } else {
      throw py::type_error(std::string(name) + ": expected a number or an array of numbers, got " +
                           (py::isinstance<py::array>(h) ? "an array of " + std::string(py::str(a.dtype()))
                                                         : type_name(h)));
    }
  }
  // Narrows doubles and integers to float32. No memory order is asked for, so the array may be
  // strided or transposed; Broadcast::each therefore walks it by its strides and never assumes
  // neighbouring elements.
  o.array = py::array_t<float, py::array::forcecast>::ensure(a);
  if (!o.array) throw py::error_already_set();
  return o;
}

// The broadcast of the operands' shapes (numpy's rules), and an iteration
// over it that gives each operand's element.
template <std::size_t N>
class Broadcast {
 public:
  // Merges the shapes one operand after the other, aligned on their last axes. Shapes (3,1) and
  // (4,) go like this: the first gives (3,1), the second meets the extent 1 with 4, and the result
  // is (3,4). Numbers add nothing to the shape, so a call with numbers alone keeps an empty one.
  Broadcast(const std::array<const char*, N>& names, const std::array<py::handle, N>& args) {
    for (std::size_t k = 0; k < N; ++k) ops_[k] = operand(args[k], names[k]);
    scalar_ = true;
    for (const Operand& o : ops_) scalar_ = scalar_ && (o.scalar || o.array.ndim() == 0);
    for (const Operand& o : ops_) {
      if (o.scalar) continue;
      const auto nd = static_cast<std::size_t>(o.array.ndim());
      // An operand with more axes than seen so far puts extents of 1 in front, which leaves the
      // axes already merged aligned on the right.
      if (nd > shape_.size()) shape_.insert(shape_.begin(), nd - shape_.size(), 1);
      for (std::size_t d = 0; d < nd; ++d) {
        const py::ssize_t n = o.array.shape(static_cast<py::ssize_t>(d));
        py::ssize_t& s = shape_[shape_.size() - nd + d];
        // An extent of 1 gives way to whatever it meets, also to 0: (1,) with (0,) is an empty
        // result. Two different extents, neither of them 1, cannot be matched.
        if (s == 1) {
          s = n;
        } else if (n != 1 && n != s) {
          std::string text = "operands could not be broadcast together with shapes";
          for (std::size_t k = 0; k < N; ++k) text += " " + shape_text(ops_[k]);
          throw py::value_error(text);
        }
      }
    }
    // The empty product is 1, so numbers alone make one element; a single zero extent makes the
    // size 0.
    size_ = 1;
    for (const py::ssize_t s : shape_) size_ *= static_cast<std::size_t>(s);
  }

  bool scalar() const { return scalar_; }
  // Whether operand k is one number for every element.
  bool scalar(std::size_t k) const { return ops_[k].scalar || ops_[k].array.ndim() == 0; }
  // Number of elements of the result, which is also the upper bound for the flat index given to
  // each().
  std::size_t size() const { return size_; }
  const std::vector<py::ssize_t>& shape() const { return shape_; }

  // Calls f(values, flat index) for every element in C order; no Python
  // object is touched, so the caller may release the interpreter.
  template <class F>
  void each(F f) const {
    each(f, 0, size_);
  }
  // The same for the elements first ... last - 1.
  template <class F>
  void each(F f, std::size_t first, std::size_t last) const {
    if (first >= last) return;  // an empty shape has a zero extent to divide by
    const std::size_t nd = shape_.size();
    // For each operand: the address of its first element, the bytes to move per axis, the current
    // byte offset and the current value.
    std::array<const char*, N> base{};
    std::array<std::vector<py::ssize_t>, N> step;
    std::array<py::ssize_t, N> off{};
    std::array<float, N> v{};
    for (std::size_t k = 0; k < N; ++k) {
      step[k].assign(nd, 0);
      if (ops_[k].scalar) continue;
      const py::array_t<float>& a = ops_[k].array;
      // Addresses are kept as bytes because numpy counts strides in bytes, and a stride may be
      // negative, as for a reversed view.
      base[k] = reinterpret_cast<const char*>(a.data());
      const auto and_ = static_cast<std::size_t>(a.ndim());
      for (std::size_t d = 0; d < and_; ++d)
        if (a.shape(static_cast<py::ssize_t>(d)) != 1) step[k][nd - and_ + d] = a.strides(static_cast<py::ssize_t>(d));
    }
    // Finds the place of element `first` by taking remainders from the last axis backwards, so
    // that a chunk can begin anywhere. In shape (3,4), element 6 gives 6 % 4 = 2 on the last axis,
    // then 6 / 4 = 1 on the first: index (1,2). The offsets are built up along with it.
    std::vector<py::ssize_t> idx(nd, 0);
    for (std::size_t d = nd, rest = first; d-- > 0;) {
      idx[d] = static_cast<py::ssize_t>(rest % static_cast<std::size_t>(shape_[d]));
      rest /= static_cast<std::size_t>(shape_[d]);
      for (std::size_t k = 0; k < N; ++k) off[k] += step[k][d] * idx[d];
    }
    for (std::size_t n = first; n < last; ++n) {
      // A stretched axis has step 0, so its operand gives the same element again all along that
      // axis without being copied.
      for (std::size_t k = 0; k < N; ++k)
        v[k] = ops_[k].scalar ? ops_[k].value : *reinterpret_cast<const float*>(base[k] + off[k]);
      f(v, n);
      // Counts like an odometer: the last axis moves on by one, and when it reaches its extent its
      // whole run is taken back from the offsets, the index returns to 0 and the axis before it
      // moves. In shape (3,4), index (0,3) becomes (1,0). After the final element all axes have
      // wrapped and the loop ends by n.
      for (std::size_t d = nd; d-- > 0;) {
        ++idx[d];
        for (std::size_t k = 0; k < N; ++k) off[k] += step[k][d];
        if (idx[d] < shape_[d]) break;
        for (std::size_t k = 0; k < N; ++k) off[k] -= step[k][d] * shape_[d];
        idx[d] = 0;
      }
    }
  }

 private:
  // Written as numpy prints shapes, with the comma of a one-element tuple: "()" for a number,
  // "(3,)" for one axis, "(3,4)" for two.
  static std::string shape_text(const Operand& o) {
    if (o.scalar) return "()";
    std::string t = "(";
    for (py::ssize_t d = 0; d < o.array.ndim(); ++d) t += (d ? "," : "") + std::to_string(o.array.shape(d));
    return t + (o.array.ndim() == 1 ? ",)" : ")");
  }
  // Holds references to the converted arrays, so the raw addresses used in each() stay good for as
  // long as the Broadcast lives; it must outlive the worker threads.
  std::array<Operand, N> ops_;
  std::vector<py::ssize_t> shape_;
  std::size_t size_ = 1;
  bool scalar_ = false;
};

// Results of one elementwise call: float32 or complex64 arrays of the
// broadcast shape; numpy scalars when every operand was a scalar.
template <class T>
struct Out {
  py::array_t<T> array;
  T* data = nullptr;
  // Makes a fresh array and takes its raw address while the interpreter lock is held. Workers
  // write through data alone. A new array lies in C order without gaps, so the flat index from
  // Broadcast::each is the right place in it.
  template <std::size_t N>
  explicit Out(const Broadcast<N>& b) : array(b.shape()), data(array.mutable_data()) {}
  // Indexing a zero-dimensional array with an empty tuple yields the numpy scalar, so a call with
  // plain numbers gives a number back and not an array.
  py::object result(bool scalar) const {
    if (!scalar) return array;
    return array.attr("__getitem__")(py::tuple());
  }
};

// Large inputs run without the interpreter lock, in chunks on `jobs`
// threads; the calling thread looks for a pending signal every 20 ms, and a
// Ctrl-C leaves the elements not yet begun.
constexpr std::size_t kReleaseAbove = 16;
// Elements handed to a thread at a time. 1000 elements make (1000 + 255) / 256 = 4 chunks, the
// last one of 232.
constexpr std::size_t kChunk = 256;

// None means one thread per hardware thread; the library may report 0 for "unknown", hence the
// lower bound of 1. Explicit values must be positive and are cut to 1024. The text of the error
// names the command-line option.
unsigned jobs_of(py::handle h) {
  if (h.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  if (PyBool_Check(h.ptr()) || !PyLong_Check(h.ptr())) wrong_type("jobs", "an int", h);
  const long long v = h.cast<long long>();
  if (v <= 0) throw py::value_error("--jobs: expected a positive number of threads, got '" + std::to_string(v) + "'");
  return static_cast<unsigned>(std::min<long long>(v, 1024));
}

// Calls f(values, flat index) for every element unless a signal or an exception ends the run
// early. f may run on several threads at once without the interpreter lock, so it must not touch a
// Python object and should write to the places of its own index only; state shared between
// elements needs its own lock, as in Refused.
template <std::size_t N, class F>
void run_elements(const Broadcast<N>& b, F f, unsigned jobs = 1) {
  // Up to 16 elements run right here with the interpreter lock held: starting threads would cost
  // more than it saves. `jobs` has no effect then, and an exception from f goes straight to the
  // caller.
  if (b.size() <= kReleaseAbove) {
    const Quiet quiet;
    b.each(f);
    return;
  }
  const std::size_t chunks = (b.size() + kChunk - 1) / kChunk;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable finished;
  // Workers that have not finished yet. Read and changed under m only, once the threads exist.
  std::size_t running = 0;
  std::exception_ptr failure;
  // Body of each worker: draw the next chunk number, compute the chunk, and go on until the
  // numbers run out or stop is set. The counter is atomic, so no chunk is computed twice and a
  // slow chunk holds up one thread only.
  const auto work = [&] {
    {
      const Quiet quiet;  // the report handler is per thread
      while (!stop) {
        const std::size_t c = next++;
        if (c >= chunks) break;
        try {
          // An element can take milliseconds (a coupled scan): a stop is
          // seen between elements.
          b.each([&](const auto& v, std::size_t n) { if (!stop) f(v, n); }, c * kChunk,
                 std::min(b.size(), (c + 1) * kChunk));
        } catch (...) {
          // The first exception is kept for the caller and later ones are dropped. An exception
          // that left the thread function would end the whole process, so it has to be caught
          // here.
          std::lock_guard lock(m);
          if (!failure) failure = std::current_exception();
          stop = true;
        }
      }
    }
    // Counted down after the report handler has been restored, and under the lock, so that the
    // waiting thread cannot miss the change between its test and its sleep.
    std::lock_guard lock(m);
    --running;
    finished.notify_all();
  };
  bool interrupted = false;
  {
    // From here to the end of the block other Python threads may run. The calling thread only
    // waits and looks for signals; it computes no elements itself.
    py::gil_scoped_release unlocked;
    // No more threads than chunks: 300 elements are 2 chunks, so 2 threads start even with jobs =
    // 8.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), chunks));
    std::vector<std::thread> pool;
    // Set to the full number before the first thread starts; a worker that finishes at once then
    // counts down from the right value.
    running = threads;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    std::unique_lock lock(m);
    while (running > 0) {
      // Sleeps until the last worker reports, 20 ms at the longest, then falls through to the
      // signal check.
      if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) break;
      // m is given up before asking for the interpreter lock. That wait can be long when another
      // Python thread is busy, and the workers need m to report that they are done.
      lock.unlock();
      {
        py::gil_scoped_acquire locked;
        // Once an interrupt is found the signals are not checked again, since an error is already
        // set. The loop still waits for the workers, which use local variables of this function.
        if (!interrupted && PyErr_CheckSignals() != 0) {
          interrupted = true;  // the error stays set in this thread
          stop = true;
        }
      }
      lock.lock();
    }
    lock.unlock();
    // All threads are joined before m, finished and the captured references go out of scope.
    for (std::thread& t : pool) t.join();
  }
  // Thrown outside the block, where the interpreter lock is held again: taking over the pending
  // Python error needs it. An interrupt goes before a failure of f.
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

// A geometry the library refuses: its message raised as ValueError where
// the geometry is the same for every element (given as numbers), else nan
// for the elements that break it.
class Refused {
 public:
  // Takes whether the geometry is one and the same for the whole call, as all_scalar tells. Only
  // then is a message kept; otherwise the object just answers whether an element is refused.
  explicit Refused(bool raise) : raise_(raise) {}
  // True (the element has no value) when `message` is not empty.
  bool operator()(const std::string& message) {
    if (message.empty()) return false;
    if (raise_) {
      // Called from several workers at once. Which of them comes first does not matter: the
      // message is kept only where the geometry operands are single numbers.
      std::lock_guard lock(m_);
      if (first_.empty()) first_ = message;
    }
    return true;
  }
  // To be called after run_elements has returned, when no worker writes first_ any more and the
  // interpreter lock is held. With an empty input no element was checked, so nothing is raised.
  void raise() const {
    if (!first_.empty()) throw py::value_error(first_);
  }

 private:
  bool raise_;
  std::mutex m_;
  std::string first_;
};

// The list holds positions in the broadcast's operand order: {1, 2, 4} in input_impedance means
// half length, radius and height. An array of shape (1,) does not count as one number, a
// zero-dimensional one does.
template <std::size_t N>
bool all_scalar(const Broadcast<N>& b, std::initializer_list<std::size_t> operands) {
  for (const std::size_t k : operands)
    if (!b.scalar(k)) return false;
  return true;
}

// ---- keywords ----------------------------------------------------------------

std::string text_of(py::handle h, const char* name) {
  if (!PyUnicode_Check(h.ptr())) wrong_type(name, "a str", h);
  return h.cast<std::string>();
}

bool vertical_of(py::handle h, const char* name = "polarization") {
  const std::string t = text_of(h, name);
  // The test asks whether the text was understood, not whether it says vertical; the answer itself
  // is the value inside. "h" thus enters the branch and returns false.
  if (const std::optional<bool> vertical = sweep::vertical_polarization(t)) return *vertical;
  throw py::value_error(std::string(name) + ": expected horizontal, vertical, h or v, got " + sweep::quoted(t));
}

num::SciForm form_of(py::handle h) {
  const std::string t = text_of(h, "form");
  if (sweep::same_name(t, "direct")) return num::SciForm::Direct;
  if (sweep::same_name(t, "blended")) return num::SciForm::Blended;
  throw py::value_error("form: expected direct or blended, got " + sweep::quoted(t));
}

// Takes Python's own True and False only: 0, 1 and numpy's bool type are refused. True is a single
// object, so comparing addresses is enough.
bool flag_of(py::handle h, const char* name) {
  if (!PyBool_Check(h.ptr())) wrong_type(name, "True or False", h);
  return h.ptr() == Py_True;
}

// ---- one antenna: the antenna program's quantities ---------------------------

// The antenna as the antenna dialogue takes it: free space without a
// height, over a perfect ground without a conductivity, else lossy.  A
// radius typed as 0 is the dialogue's tiny radius.  `valid` is false for a
// vertical dipole whose lower tip would reach the ground.
struct Geometry {
  // perfect is true in free space as well, where geometry_of insists that no conductivity is
  // given; antenna_of reads it only when ground is set.
  bool monopole = false, ground = false, perfect = true, vertical = false;
};

// Settles what holds for the whole call from which arguments are present: a height means ground, a
// conductivity means lossy ground. Combinations in which an argument would have no effect are
// refused instead of ignored. Since presence decides, an array of conductivities makes the ground
// lossy for all its elements, also where the value is 0.
Geometry geometry_of(py::handle monopole, py::handle height, py::handle polarization, py::handle conductivity) {
  Geometry g;
  g.monopole = flag_of(monopole, "monopole");
  g.ground = !height.is_none();
  g.vertical = vertical_of(polarization);
  g.perfect = conductivity.is_none();
  if (g.monopole && g.ground) throw py::value_error("monopole: a monopole stands on its ground plane; give no height_m");
  if (!g.ground && !conductivity.is_none()) throw py::value_error("conductivity_mS_per_m: only over ground (with height_m)");
  if (!g.ground && g.vertical) throw py::value_error("polarization: only over ground (with height_m)");
  return g;
}

struct AntennaCase {
  num::Antenna a;
  bool valid = true;
};

// Fills the library's antenna for one element from the call-wide Geometry and the element's
// numbers. H, sigma and eps_r are used over ground only, the last two over lossy ground only. The
// tip rule is written as a negated "greater", so a height or half length that is NaN makes the
// case invalid too.
AntennaCase antenna_of(const Geometry& g, float F, float h, float a_f, float a_t, float H, float sigma, float eps_r,
                       float Z_t) {
  AntennaCase c;
  num::Antenna& a = c.a;
  a.F = F;
  a.h = h;
  a.a_f = a_f == 0 ? num::kZeroRadius : a_f;
  a.a_t = a_t == 0 ? num::kZeroRadius : a_t;
  a.D = g.monopole ? 0.0f : 1.0f;
  a.p = g.monopole ? 0.0f : 1.0f;
  a.eps_r = 1.0f;
  a.Z_t = Z_t;
  if (g.ground) {
    a.G = 1;
    a.H = H;
    // geometry_of refuses a monopole with a height, so this never replaces the zero a monopole was
    // given above.
    a.p = g.vertical ? 0.0f : 1.0f;
    a.P = g.perfect ? 1.0f : 0.0f;
    // Over perfect ground the element's conductivity and permittivity are set aside for fixed
    // values; the caller's conductivity slot is just the filler 0 then.
    a.sigma = g.perfect ? num::kPerfectSigma : sigma;
    a.eps_r = g.perfect ? 1.0f : eps_r;
    // The antenna dialogue takes a dipole whose feed point is not above its
    // half-length as horizontal; here it has no value.
    if (g.vertical && !(H > h)) c.valid = false;
  }
  return c;
}

// Gives a borrowed handle and takes no reference. The fallback must therefore be an object that
// lives as long as the result is used, which is why the callers keep their zero in a named
// variable.
py::handle or_value(py::handle h, py::handle fallback) { return h.is_none() ? fallback : h; }

// The geometry rules of sweepcalc af for one antenna (a radius typed as 0 is
// the dialogue's tiny one).
std::string antenna_rules(const Geometry& g, float h, float radius, float H) {
  return sweep::af_geometry_error(g.vertical, g.ground ? std::optional<float>(H) : std::nullopt,
                                  radius == 0 ? num::kZeroRadius : radius, h);
}

// Fixes the polarization and the kind of ground once, then computes each element of the broadcast
// by itself. The tip radius falls back on the radius argument, array or number, and a missing
// height or conductivity is filled with 0 so that the operand positions stay the same.
py::object input_impedance(py::object f, py::object h, py::object radius, py::object tip_radius, py::object monopole,
                           py::object height, py::object polarization, py::object conductivity, py::object eps_r, py::object jobs) {
  const Geometry g = geometry_of(monopole, height, polarization, conductivity);
  const py::float_ zero(0.0);
  const Broadcast<7> b({"f_mhz", "half_length_m", "radius_m", "tip_radius_m", "height_m", "conductivity_mS_per_m",
                        "relative_permittivity"},
                       {f, h, radius, or_value(tip_radius, radius), or_value(height, zero), or_value(conductivity, zero),
                        eps_r});
  Out<cfloat> z(b);
  // Half length, radius and height are what antenna_rules looks at. If those three are single
  // numbers, a refusal concerns the whole call and becomes an exception; with an array among them
  // it gives nan in the elements concerned.
  Refused refused(all_scalar(b, {1, 2, 4}));
  run_elements(b, [&](const std::array<float, 7>& v, std::size_t n) {
    // Written first, so that an early return leaves the element marked as having no value.
    z.data[n] = cfloat(kNaN, kNaN);
    // The second rule depends on the frequency as well, so it never raises: a sweep past the
    // usable range gives nan there and keeps its other values.
    if (refused(antenna_rules(g, v[1], v[2], v[4])) || !sweep::half_length_error(v[1], v[0]).empty()) return;
    // This function has no keyword for the impedance argument of antenna_of, so the constant 50
    // goes in.
    const AntennaCase c = antenna_of(g, v[0], v[1], v[2], v[3], v[4], v[5], v[6], 50);
    z.data[n] = c.valid ? num::input_impedance(c.a, num::wave(c.a.F, c.a.sigma)).Z_in : cfloat(kNaN, kNaN);
  }, jobs_of(jobs));
  refused.raise();
  return z.result(b.scalar());
}

// Works as input_impedance does, with one more operand. The impedance sits at position 4, which
// moves height, conductivity and permittivity up by one; the index list for Refused and the calls
// below have to follow that order.
py::object antenna_factor(py::object f, py::object h, py::object radius, py::object tip_radius, py::object impedance,
                          py::object monopole, py::object height, py::object polarization, py::object conductivity,
                          py::object eps_r, py::object jobs) {
  const Geometry g = geometry_of(monopole, height, polarization, conductivity);
  const py::float_ zero(0.0);
  const Broadcast<8> b({"f_mhz", "half_length_m", "radius_m", "tip_radius_m", "impedance_ohm", "height_m",
                        "conductivity_mS_per_m", "relative_permittivity"},
                       {f, h, radius, or_value(tip_radius, radius), impedance, or_value(height, zero),
                        or_value(conductivity, zero), eps_r});
  Out<float> af(b);
  Refused refused(all_scalar(b, {1, 2, 5}));
  run_elements(b, [&](const std::array<float, 8>& v, std::size_t n) {
    af.data[n] = kNaN;
    if (refused(antenna_rules(g, v[1], v[2], v[5])) || !sweep::half_length_error(v[1], v[0]).empty()) return;
    // The impedance v[4] goes last here, after the ground's values, unlike in the operand list.
    const AntennaCase c = antenna_of(g, v[0], v[1], v[2], v[3], v[5], v[6], v[7], v[4]);
    if (!c.valid) return;
    // The wave quantities are computed once and serve both the input impedance and the factor made
    // from it.
    const num::Wave w = num::wave(c.a.F, c.a.sigma);
    af.data[n] = num::antenna_factor(c.a, w, num::input_impedance(c.a, w)).AF_dB;
  }, jobs_of(jobs));
  refused.raise();
  return af.result(b.scalar());
}

py::object mutual_impedance(py::object f, py::object h, py::object height, py::object polarization, py::object referred,
                            py::object form, py::object jobs) {
  // The library takes the polarization as a number, 0 for vertical and 1 for horizontal.
  const float p = vertical_of(polarization) ? 0.0f : 1.0f;
  const std::string ref_text = text_of(referred, "referred_to");
  num::MutualRef ref;
  if (sweep::same_name(ref_text, "loop")) {
    ref = num::MutualRef::Loop;
  } else if (sweep::same_name(ref_text, "feed")) {
    ref = num::MutualRef::Feed;
  } else {
    throw py::value_error("referred_to: expected loop or feed, got " + sweep::quoted(ref_text));
  }
  const num::SciForm sci = form_of(form);
  // All words have been checked by now, so a misspelt keyword is reported before any array is
  // converted.
  const Broadcast<3> b({"f_mhz", "half_length_m", "height_m"}, {f, h, height});
  Out<cfloat> z(b);
  run_elements(b, [&](const std::array<float, 3>& v, std::size_t n) {
    // Only the wave number is taken from wave(), which gets 0 as its conductivity. Note the order
    // of the arguments: height before half length.
    z.data[n] = num::MUTUAL(num::wave(v[0], 0).k, v[2], v[1], p, ref, sci);
  }, jobs_of(jobs));
  return z.result(b.scalar());
}

// One library call gives all three integrals, so they are computed together and returned as the
// tuple (Si, Ci, Cin), each in the shape of x.
py::object sici(py::object x, py::object form, py::object jobs) {
  const num::SciForm sci = form_of(form);
  const Broadcast<1> b({"x"}, {x});
  Out<float> si(b), ci(b), cin(b);
  run_elements(b, [&](const std::array<float, 1>& v, std::size_t n) {
    const num::SciResult r = num::SCI(v[0], sci);
    si.data[n] = r.Si;
    ci.data[n] = r.Ci;
    cin.data[n] = r.Cin;
  }, jobs_of(jobs));
  return py::make_tuple(si.result(b.scalar()), ci.result(b.scalar()), cin.result(b.scalar()));
}

py::object tuned_half_length(py::object f, py::object radius, py::object jobs) {
  const Broadcast<2> b({"f_mhz", "radius_m"}, {f, radius});
  Out<float> h(b);
  run_elements(b, [&](const std::array<float, 2>& v, std::size_t n) {
    // Where the library finds no tuned length the element is nan; nothing is raised.
    h.data[n] = sweep::tuned_half_length(v[0], v[1]).value_or(kNaN);
  }, jobs_of(jobs));
  return h.result(b.scalar());
}

// ---- a lab's readings ----------------------------------------------------------

py::object measured_nsa(py::object sa, py::object direct, py::object site, py::object tx, py::object rx,
                        py::object coupling, py::object jobs) {
  // True when the call brings two readings, false when it brings a finished site attenuation.
  const bool readings = sa.is_none();
  // Exactly one of the two forms may be given, and the readings only as a pair. With direct_db
  // alone, readings is true and "one is missing" is true, so the first comparison refuses it; with
  // site_attenuation_db and direct_db the second part does.
  if (readings == (direct.is_none() || site.is_none()) || (!readings && (!direct.is_none() || !site.is_none())))
    throw py::value_error("measured_nsa: expected site_attenuation_db, or direct_db with site_db");
  const py::object zero = py::float_(0.0);
  // Both forms share one five-operand broadcast. A finished attenuation takes the first place and
  // the second is filled with the number 0, which does not change the shape and is not read.
  const py::handle first = readings ? direct : sa, second = readings ? site : zero;
  // The first name follows the form, so that a type error names the argument the caller really
  // gave.
  const Broadcast<5> b({readings ? "direct_db" : "site_attenuation_db", "site_db", "tx_af_db", "rx_af_db", "coupling_db"},
                       {first, second, tx, rx, coupling});
  Out<float> nsa(b);
  run_elements(b, [&](const std::array<float, 5>& v, std::size_t n) {
    // Both branches give an optional value; an attenuation the library cannot form from the
    // readings runs on through measured_nsa and ends as nan.
    const sweep::Value A = readings ? sweep::readings_site_attenuation(v[0], v[1]) : sweep::Value(v[0]);
    nsa.data[n] = sweep::measured_nsa(A, v[2], v[3], v[4]).value_or(kNaN);
  }, jobs_of(jobs));
  return nsa.result(b.scalar());
}

// ---- the site: two antennas over a perfect ground ----------------------------

py::object site_attenuation(py::object f, py::object distance, py::object source_height, py::object h,
                            py::object receive_h, py::object radius, py::object impedance, py::object polarization,
                            py::object from, py::object to, py::object step, py::object jobs) {
  const float p = vertical_of(polarization) ? 0.0f : 1.0f;
  // The receiving half length falls back on the transmitting one. The scan step is not among the
  // operands: it is read apart, as one number for the whole call.
  const Broadcast<9> b({"f_mhz", "distance_m", "source_height_m", "half_length_m", "receive_half_length_m", "radius_m",
                        "impedance_ohm", "scan_from_m", "scan_to_m"},
                       {f, distance, source_height, h, or_value(receive_h, h), radius, impedance, from, to});
  const Operand inc = operand(step, "scan_step_m");
  // A zero-dimensional array still counts as a number; an array with an axis is refused even if it
  // holds a single element.
  if (!inc.scalar && inc.array.ndim() != 0) throw py::type_error("scan_step_m: expected a number");
  const float increment = inc.scalar ? inc.value : *inc.array.data();
  Out<float> sa(b), at(b);
  // Distance, source height, both half lengths, radius and the lower end of the scan: the operands
  // the two geometry checks read. Frequency, impedance and the upper end may be arrays without
  // turning a refusal into nan.
  Refused refused(all_scalar(b, {1, 2, 3, 4, 5, 7}));
  run_elements(b, [&](const std::array<float, 9>& v, std::size_t n) {
    // The list of heights keeps its memory from one element to the next. It is one per thread
    // because several elements are computed at the same time.
    thread_local std::vector<float> heights;
    sa.data[n] = at.data[n] = kNaN;
    const float F = v[0], D = v[1], HS = v[2], hs = v[3], hr = v[4], a = v[5] == 0 ? num::kZeroRadius : v[5], Z = v[6];
    // The transmitting antenna is checked together with the site. The receiving one is checked by
    // the antenna rules in free space, as its height changes during the scan. The half-length
    // limits depend on frequency and give nan without raising.
    if (refused(sweep::nsa_geometry_error(p == 0, D, HS, v[7], a, hs)) ||
        refused(sweep::af_geometry_error(false, std::nullopt, a, hr)) || !sweep::half_length_error(hs, F).empty() ||
        !sweep::half_length_error(hr, F).empty())
      return;
    // The count is empty or not positive for a scan that cannot be run, and kMaxHeights bounds it;
    // such elements keep their nan.
    const std::optional<std::int32_t> count = num::scan_count(v[7], v[8], increment, sweep::kMaxHeights);
    if (!count || *count <= 0) return;
    sweep::scan_heights(v[7], increment, *count, heights);
    // As the site dialogue computes it, also where the model has left its range.
    const sweep::CoupledScan scan = sweep::coupled_scan(F, hs, hr, a, Z, HS, D, p == 0, heights);
    sa.data[n] = scan.site_attenuation;
    at.data[n] = scan.height_at_minimum;
  }, jobs_of(jobs));
  refused.raise();
  // Two arrays of the same shape: the site attenuation and the receiving height at which the scan
  // found its minimum.
  return py::make_tuple(sa.result(b.scalar()), at.result(b.scalar()));
}

py::object classical_nsa(py::object f, py::object distance, py::object source_height, py::object polarization,
                         py::object impedance, py::object from, py::object to, py::object step, py::object jobs) {
  const bool vertical = vertical_of(polarization);
  // Here the scan step is an ordinary operand and may differ from element to element, unlike in
  // site_attenuation.
  const Broadcast<7> b({"f_mhz", "distance_m", "source_height_m", "impedance_ohm", "scan_from_m", "scan_to_m",
                        "scan_step_m"},
                       {f, distance, source_height, impedance, from, to, step});
  Out<float> nsa(b), at(b);
  Refused refused(all_scalar(b, {1, 2, 4}));
  run_elements(b, [&](const std::array<float, 7>& v, std::size_t n) {
    nsa.data[n] = at.data[n] = kNaN;
    // The classical model has no antenna dimensions, so radius and half length are passed as
    // absent and only the site's geometry is judged.
    if (refused(sweep::nsa_geometry_error(vertical, v[1], v[2], v[4], std::nullopt, std::nullopt))) return;
    // A fresh setup per element keeps the threads apart. Fields not named below stay at the
    // library's defaults.
    sweep::NsaSetup s;
    s.vertical = vertical;
    s.distance = v[1];
    s.source_height = v[2];
    s.common.impedance = v[3];
    s.heights = {v[4], v[5], v[6], 0};
    const sweep::Classical c = sweep::classical_nsa(s, v[0]);
    // The two values are optional one by one, so either can be nan without the other.
    nsa.data[n] = c.nsa.value_or(kNaN);
    at.data[n] = c.height.value_or(kNaN);
  }, jobs_of(jobs));
  refused.raise();
  return py::make_tuple(nsa.result(b.scalar()), at.result(b.scalar()));
}

// ---- tables: the sweep's rows and the field program's rows -------------------

// Columns by name in the order of the program's header, each a numpy array
// (float32 with NaN for an empty cell, complex64, or str objects), the
// rows' notes, and the CSV text as the program writes it.
struct Table {
  // Name of the kind of table, shown by repr: "nsa", "af", "field" or "calibrate".
  std::string kind;
  std::vector<std::string> names;
  py::dict columns;
  std::vector<std::string> notes;
  // Makes the text when asked, not before. It outlives the function that built the table, so it
  // must own what it reads: the builders capture shared pointers by value. Left empty by
  // field_rows, for which to_csv gives None.
  std::function<std::string()> csv;
  std::size_t rows = 0;
  // The preamble pairs of the lab's tables: file -> [(key, value), ...].
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> metadata;
};

// Copies the values, so the column does not depend on the vector it was made from.
py::array float_column(const std::vector<float>& v) {
  py::array_t<float> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The dtype is given because numpy would otherwise choose a fixed-width string type; as objects
// the cells stay ordinary Python str.
py::array text_column(const std::vector<std::string>& v) {
  py::list l(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) l[i] = py::str(v[i]);
  return py::module_::import("numpy").attr("array")(l, "dtype"_a = "object");
}

float value(sweep::Value v) { return v ? *v : kNaN; }

// The table's columns: a float32 array of the stored values where `number`
// knows the column (it gives the value at row i), else the text of the
// row's cells (polarization, position, verdict, note, ...).
template <class Number, class Cells>
void fill_columns(Table& t, std::size_t n, const Number& number, const Cells& cells) {
  // Goes through the header once per column. The position c serves both the name and the cell, so
  // the library's header and cells must list the columns in the same order.
  for (std::size_t c = 0; c < t.names.size(); ++c) {
    const std::string& name = t.names[c];
    // Tests whether a getter exists for the name; a numeric column is then filled from the stored
    // values and is not read back from formatted text.
    if (const auto get = number(name)) {
      std::vector<float> v(n);
      for (std::size_t i = 0; i < n; ++i) v[i] = (*get)(i);
      t.columns[py::str(name)] = float_column(v);
    } else {
      std::vector<std::string> v(n);
      // Formats the whole row to take one cell from it, once per row for each text column.
      for (std::size_t i = 0; i < n; ++i) v[i] = cells(i)[c];
      t.columns[py::str(name)] = text_column(v);
    }
  }
}


// ---- running rows ------------------------------------------------------------

// Ctrl-C while the rows are computed: seen by the interpreter's signal check.
struct Interrupted {};

// Runs the rows on `jobs` threads without the interpreter lock, handing them
// to `keep` in order; looks for a pending signal every 20 ms.
template <class Row, class Compute, class Keep>
void run_rows(std::size_t n, unsigned jobs, Compute compute, Keep keep) {
  bool interrupted = false;
  {
    // Held until the block ends. Neither compute nor keep may touch Python objects; the callers'
    // lambdas only fill C++ vectors.
    py::gil_scoped_release unlocked;
    auto last = std::chrono::steady_clock::now();
    try {
      sweep::run_ordered<Row>(n, jobs, compute, [&](std::size_t i, Row r) {
        keep(i, std::move(r));
        const auto now = std::chrono::steady_clock::now();
        // The clock is read after each delivered row, so the signal check waits for a row to
        // arrive. With a row every 5 ms, about one in four or five is followed by a check.
        if (now - last < std::chrono::milliseconds(20)) return;
        last = now;
        py::gil_scoped_acquire locked;
        // A plain C++ marker carries the stop out through run_ordered; the Python error itself
        // stays pending and is picked up below.
        if (PyErr_CheckSignals() != 0) throw Interrupted{};
      });
    } catch (const Interrupted&) {
      interrupted = true;  // the error stays set in this thread
    }
  }
  // By now the interpreter lock is held again, as needed to turn the pending error into the
  // exception. The rows kept so far are dropped with the caller's vector.
  if (interrupted) throw py::error_already_set();
}

// The text of a number as the command line takes it: the shortest decimal
// that reads back as the same double.
std::string number_text(py::handle h, const char* name) {
  // Ints are written by Python itself and so are exact at any size. Floats go through a double:
  // 0.1 gives "0.1", while numpy.float32(0.1) gives "0.10000000149011612", the value it really
  // holds.
  if (PyBool_Check(h.ptr())) wrong_type(name, "a number", h);
  if (PyLong_Check(h.ptr())) return py::str(h);
  // numpy's float64 is a Python float and does not come here. Other numpy numbers are known by
  // their abstract classes; arrays and strings are refused.
  if (!PyFloat_Check(h.ptr())) {
    const py::module_ np = py::module_::import("numpy");
    if (!py::isinstance(h, np.attr("integer")) && !py::isinstance(h, np.attr("floating"))) wrong_type(name, "a number", h);
    if (py::isinstance(h, np.attr("integer"))) return py::str(h);
  }
  const double d = py::cast<double>(h);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  // to_chars writes no terminating zero, so the length comes from the end pointer it returns. 64
  // characters are more than the shortest form of a double can take.
  return std::string(buf, r.ptr);
}

// A str is taken as it is, other objects by os.fspath. One whose path is bytes falls through to
// the type error.
std::string path_text(py::handle h, const char* name) {
  if (PyUnicode_Check(h.ptr())) return h.cast<std::string>();
  if (py::hasattr(h, "__fspath__")) {
    py::object p = py::module_::import("os").attr("fspath")(h);
    if (PyUnicode_Check(p.ptr())) return p.cast<std::string>();
  }
  wrong_type(name, "a path (str or os.PathLike)", h);
}

// Frequencies: a str as the command line takes it ("30:1000:1", "30,50",
// "table"), or numbers.  Empty when none are given.
struct Frequencies {
  // Without a value the option was not given and the library's default holds. empty marks an array
  // without elements, which the callers turn into a table of no rows.
  std::optional<std::string> text;
  bool empty = false;
};

Frequencies frequencies_of(py::handle h) {
  Frequencies fr;
  if (h.is_none()) return fr;
  if (PyUnicode_Check(h.ptr())) {
    fr.text = h.cast<std::string>();
    return fr;
  }
  // Checks the type of the argument. For a plain number the text is then made from the original
  // object, so its digits are not cut to single precision.
  const Operand o = operand(h, "f_mhz");
  if (o.scalar) {
    fr.text = number_text(h, "f_mhz");
    return fr;
  }
  // C order is asked for because the loop reads the elements one after the other by a flat index;
  // an array of several axes is thus listed row by row. The elements have been through float32
  // already, so 30.1 is written as 30.100000381469727.
  const py::array_t<double> a = py::array_t<double, py::array::forcecast | py::array::c_style>::ensure(o.array);
  std::string t;
  char buf[64];
  for (py::ssize_t i = 0; i < a.size(); ++i) {
    if (i) t += ',';
    const auto r = std::to_chars(buf, buf + sizeof buf, a.data()[i]);
    t.append(buf, r.ptr);
  }
  fr.empty = a.size() == 0;
  // An empty list would be an empty option text. "table" is put in its place so that the other
  // options can still be read and checked, and the callers then use empty to compute no rows.
  fr.text = fr.empty ? std::optional<std::string>("table") : std::optional<std::string>(t);
  return fr;
}

// The options of a run by their command-line names, read by the library
// as sweepcalc reads them, so that its messages are the program's.
class Args {
 public:
  // The kind of run is fixed first, since read_options receives it with the setup. Values are
  // collected as texts by add() and are read together in parse().
  explicit Args(sweep::RunSetup::Kind kind) { setup_.kind = kind; }
  // None means "not given" here and in the two functions below: nothing is added, and the
  // library's default stays.
  void number(const char* option, py::handle h, const char* name) {
    if (!h.is_none()) add(option, number_text(h, name));
  }
  void text(const char* option, py::handle h, const char* name) {
    if (!h.is_none()) add(option, text_of(h, name));
  }
  void path(const char* option, py::handle h, const char* name) {
    if (!h.is_none()) add(option, path_text(h, name));
  }
  // Looks the option up in two lists of names and target fields, one for plain texts and one for
  // the lab's optional file names. A second value for the same option replaces the first.
  void add(std::string_view option, const std::string& value) {
    sweep::LabFiles& lab = t_.lab;
    const std::pair<std::string_view, std::string*> texts[] = {
        {"--frequencies", &t_.frequencies}, {"--radius", &t_.radius},         {"--half-length", &t_.half_length},
        {"--fixed-below", &t_.fixed_below}, {"--impedance", &t_.impedance},   {"--jobs", &t_.jobs},
        {"--polarization", &t_.polarization}, {"--distance", &t_.distance}, {"--source-height", &t_.source_height},
        {"--receive-heights", &t_.receive_heights}, {"--clearance", &t_.clearance}, {"--tolerance", &t_.tolerance},
        {"--height", &t_.height},           {"--ground", &t_.ground},         {"--coupling", &t_.coupling},
        {"--pair12", &t_.pairs[0]},         {"--pair13", &t_.pairs[1]},       {"--pair23", &t_.pairs[2]},
        {"--correction", &t_.correction},   {"--uncertainty", &t_.uncertainty}, {"--check", &t_.check},
        {"--check-pair", &t_.check_pair},   {"--model", &t_.model},         {"--antenna", &t_.antenna},
        {"--balun", &t_.balun},            {"--tx-antenna", &t_.tx_antenna}, {"--rx-antenna", &t_.rx_antenna},
        {"--antennas", &t_.antennas},       {"--s-parameter", &t_.s_parameter}};
    const std::pair<std::string_view, std::optional<std::string>*> files[] = {
        {"--measured", &lab.measured}, {"--positions", &lab.positions}, {"--through", &lab.through},
        {"--site", &lab.site},         {"--tx-af", &lab.tx_af},         {"--rx-af", &lab.rx_af},
        {"--reference", &lab.reference}};
    // Remembered apart from the text: planning asks whether the caller chose the frequencies.
    if (option == "--frequencies") frequencies_given_ = true;
    for (const auto& [name, field] : texts)
      if (name == option) return void(*field = value);
    for (const auto& [name, field] : files)
      if (name == option) return void(*field = value);
    // Reached only when a call in this file uses a name missing from both lists, so it is a
    // programming error and not a ValueError for the user.
    throw std::logic_error("Args: no option " + std::string(option));
  }
  void monopole() { t_.monopole = true; }
  bool frequencies_given() const { return frequencies_given_; }
  // To be called once all options are added. The library reads and checks them together; its usage
  // errors come out as ValueError with the text unchanged.
  sweep::RunSetup parse() {
    try {
      sweep::read_options(t_, setup_);
    } catch (const sweep::UsageError& e) {
      throw py::value_error(e.what());
    }
    return setup_;
  }

 private:
  sweep::OptionTexts t_;
  sweep::RunSetup setup_;
  bool frequencies_given_ = false;
};

// A scan "FROM:TO:STEP" as a str or three numbers.
void scan_argument(Args& args, py::handle h) {
  // None leaves the option out; a str passes unchanged and is checked by the library. Three
  // numbers are joined with colons, so (1, 4, 0.05) becomes "1:4:0.05".
  if (h.is_none()) return;
  if (PyUnicode_Check(h.ptr())) return args.add("--receive-heights", h.cast<std::string>());
  if (!py::isinstance<py::tuple>(h) && !py::isinstance<py::list>(h))
    wrong_type("receive_heights_m", "'FROM:TO:STEP' or (from, to, step)", h);
  const py::sequence s = py::reinterpret_borrow<py::sequence>(h);
  if (s.size() != 3) throw py::value_error("receive_heights_m: expected (from, to, step), got " + std::to_string(s.size()) + " values");
  args.add("--receive-heights", number_text(s[0], "receive_heights_m") + ":" + number_text(s[1], "receive_heights_m") + ":" +
                                    number_text(s[2], "receive_heights_m"));
}

void jobs_argument(Args& args, py::handle h) { args.number("--jobs", h, "jobs"); }

// Runs f and turns the library's usage error into ValueError; other exceptions pass. The plain
// auto return type gives the result by value, so f may return a local.
template <class F>
auto usage(F f) {
  try {
    return f();
  } catch (const sweep::UsageError& e) {
    throw py::value_error(e.what());
  }
}

// ---- reports ------------------------------------------------------------------

// What a function's report= and meta= ask for, checked before any row is
// computed: a .pdf that is none of the inputs, metadata as pairs of str, the
// date of SOURCE_DATE_EPOCH.
struct ReportRequest {
  // No path means that no report was asked for; the context is then left at its defaults.
  std::optional<std::string> path;
  sweep::ReportContext context;
};

ReportRequest report_request(py::handle report, py::handle meta, py::handle call, const sweep::Pairs& inputs) {
  ReportRequest r;
  if (report.is_none()) {
    // Metadata without a report would be lost silently, so it is refused.
    if (!meta.is_none()) throw py::value_error("meta: only with report= (a line of the report's metadata)");
    return r;
  }
  r.path = path_text(report, "report");
  if (!sweep::report_format(*r.path))
    throw py::value_error("report: expected a file name ending in .pdf, got " + sweep::quoted(*r.path));
  for (const auto& [option, input] : inputs) {
    // With an error code the comparison does not throw: for a report that does not exist yet it
    // gives false, and the name is accepted. Comparing files and not names also finds an input
    // reached by another path or a link.
    std::error_code e;
    if (std::filesystem::equivalent(*r.path, input, e))
      throw py::value_error("report: the same file as " + option.substr(2) + " (" + sweep::escaped(input) + ")");
  }
  if (!meta.is_none()) {
    if (!py::isinstance<py::dict>(meta)) wrong_type("meta", "a dict of str to str", meta);
    for (const auto& [k, v] : py::reinterpret_borrow<py::dict>(meta)) {
      if (!PyUnicode_Check(k.ptr()) || !PyUnicode_Check(v.ptr())) wrong_type("meta", "a dict of str to str", meta);
      const std::string key = k.cast<std::string>(), value = v.cast<std::string>();
      // Key and value are joined with '=' for the library's parser, so a '=' inside the key could
      // be mistaken for the one between them. The value may contain it.
      if (key.find('=') != std::string::npos) throw py::value_error("meta: a key without '=', got " + sweep::quoted(key));
      r.context.meta.push_back(usage([&] { return sweep::parse_meta(key + "=" + value, "meta"); }));
    }
  }
  r.context.program = std::string("antenna_suite ") + SUITE_VERSION;
  r.context.command = call.is_none() ? std::string() : call.cast<std::string>();
  // Asked for now, so that a bad date stops the call before the rows are computed.
  r.context.date = usage([] { return sweep::report_date(); });
  r.context.inputs = inputs;
  return r;
}

// A failure to write becomes Python's OSError. The error is set first, and error_already_set then
// carries it out.
void save_report(const ReportRequest& r, const std::string& pdf) {
  try {
    sweep::write_whole(*r.path, pdf);
  } catch (const std::runtime_error& e) {
    PyErr_SetString(PyExc_OSError, e.what());
    throw py::error_already_set();
  }
}

// Wraps the building and saving of a report: a usage error becomes ValueError, a runtime error
// OSError.
template <class F>
auto reporting(F f) {
  try {
    return f();
  } catch (const sweep::UsageError& e) {
    throw py::value_error(e.what());
  } catch (const std::runtime_error& e) {
    PyErr_SetString(PyExc_OSError, e.what());
    throw py::error_already_set();
  }
}

// Collects the arguments as command-line texts, lets the library read them, plans the positions
// from the lab's files, computes one row per position and frequency, and then builds columns,
// optional report and CSV from the same stored rows.
Table nsa(py::object f, py::object polarization, py::object distance, py::object source_height, py::object radius,
          py::object half_length, py::object fixed_below, py::object impedance, py::object heights, py::object clearance,
          py::object tolerance, py::object measured, py::object positions, py::object through, py::object site,
          py::object tx_af, py::object rx_af, py::object coupling, py::object reference, py::object jobs,
          py::object model, py::object report, py::object meta, py::object call, py::object tx_antenna,
          py::object rx_antenna, py::object s_parameter) {
  Args args(sweep::RunSetup::Kind::Nsa);
  args.text("--s-parameter", s_parameter, "s_parameter");
  args.text("--model", model, "model");
  args.path("--tx-antenna", tx_antenna, "tx_antenna");
  args.path("--rx-antenna", rx_antenna, "rx_antenna");
  const Frequencies fr = frequencies_of(f);
  // Left out when no frequencies were given; args.frequencies_given() then stays false, which the
  // planning below is told.
  if (fr.text) args.add("--frequencies", *fr.text);
  args.text("--polarization", polarization, "polarization");
  args.number("--distance", distance, "distance_m");
  args.number("--source-height", source_height, "source_height_m");
  args.number("--radius", radius, "radius_m");
  args.number("--half-length", half_length, "half_length_m");
  args.number("--fixed-below", fixed_below, "fixed_below_mhz");
  args.number("--impedance", impedance, "impedance_ohm");
  scan_argument(args, heights);
  args.number("--clearance", clearance, "clearance_m");
  args.number("--tolerance", tolerance, "tolerance_db");
  args.path("--measured", measured, "measured");
  args.path("--positions", positions, "positions");
  args.path("--through", through, "through");
  args.path("--site", site, "site");
  args.path("--tx-af", tx_af, "tx_af");
  args.path("--rx-af", rx_af, "rx_af");
  if (!coupling.is_none()) args.add("--coupling", path_text(coupling, "coupling"));
  args.path("--reference", reference, "reference");
  jobs_argument(args, jobs);
  const sweep::RunSetup inv = args.parse();
  // Checked before the files are planned and the rows computed, so a wrong report name costs no
  // computing time. The inputs are passed on so that the report cannot replace one of them.
  const ReportRequest request = report_request(report, meta, call, inv.lab.inputs());

  std::vector<sweep::FileMetadata> preambles;
  // Shared, because the table's CSV function still needs the positions after this function has
  // returned.
  auto positions_planned = std::make_shared<std::vector<sweep::Position>>(
      usage([&] { return sweep::plan_positions(inv.nsa, args.frequencies_given(), inv.lab, &preambles); }));
  const std::vector<sweep::Position>& pos = *positions_planned;
  // Running totals: entry p is the first row of position p and the last entry the number of rows.
  // Positions with 3 and 2 frequencies give {0, 3, 5}. For an empty frequency list all entries are
  // 0.
  std::vector<std::size_t> first_row{0};
  for (const sweep::Position& p : pos) first_row.push_back(first_row.back() + (fr.empty ? 0 : p.frequencies.size()));
  const std::size_t n = first_row.back();
  // The way back from a row to its position. In the example above rows 0 to 2 belong to position 0
  // and rows 3 and 4 to position 1.
  auto row_position = std::make_shared<std::vector<std::size_t>>(n);
  for (std::size_t p = 0; p < pos.size(); ++p)
    for (std::size_t i = first_row[p]; i < first_row[p + 1]; ++i) (*row_position)[i] = p;

  // Made once from the first position and shared by the rows of all positions, so the positions
  // must agree in the settings they have in common. At least one position is needed.
  const sweep::HalfLengths lengths(pos.front().setup.common);
  auto rows = std::make_shared<std::vector<sweep::NsaRow>>(n);
  run_rows<sweep::NsaRow>(
      n, inv.jobs,
      [&](std::size_t i) {
        const sweep::Position& p = pos[(*row_position)[i]];
        // Index within the position: row 4 of the example is 4 - 3 = 1, the second frequency of
        // position 1.
        const std::size_t j = i - first_row[(*row_position)[i]];
        return sweep::nsa_row(p.setup, lengths, p.frequencies.at(j), p.at(j));
      },
      [&](std::size_t i, sweep::NsaRow r) { (*rows)[i] = std::move(r); });

  Table t;
  // Copied into plain string pairs, which pybind11 can convert when Python asks for the metadata.
  for (const sweep::FileMetadata& f : preambles) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const sweep::Table::Pair& p : f.pairs) pairs.emplace_back(p.key, p.value);
    t.metadata.emplace_back(f.file, std::move(pairs));
  }
  t.kind = "nsa";
  t.rows = n;
  // The first position decides the header for the whole table; the CSV function below does the
  // same.
  const sweep::NsaSetup& s0 = pos.front().setup;
  t.names = sweep::nsa_header(s0);
  // Distance, source height and the like can differ between positions, so a row's setup is looked
  // up and not taken from s0.
  const auto setup = [&](std::size_t i) -> const sweep::NsaSetup& { return pos[(*row_position)[i]].setup; };
  const std::string unit = s0.reading_unit;
  using Get = std::function<float(const sweep::NsaSetup&, const sweep::NsaRow&)>;
  // Finds how a column is read from a row, or nothing for a text column. Quantities of the setup
  // come first, then the optional fields by member pointer, then the columns whose names depend on
  // the input.
  const auto getter = [&](const std::string& name) -> std::optional<Get> {
    using S = const sweep::NsaSetup&;
    using R = const sweep::NsaRow&;
    if (name == "frequency_MHz") return Get([](S, R r) { return r.f.MHz; });
    if (name == "distance_m") return Get([](S s, R) { return s.distance; });
    if (name == "source_height_m") return Get([](S s, R) { return s.source_height; });
    if (name == "radius_m") return Get([](S s, R) { return s.common.radius; });
    if (name == "impedance_ohm") return Get([](S s, R) { return s.common.impedance; });
    if (name == "tolerance_dB") return Get([](S s, R) { return s.tolerance; });
    const std::pair<const char*, sweep::Value sweep::NsaRow::*> fields[] = {
        {"half_length_m", &sweep::NsaRow::half_length},
        {"scan_from_m", &sweep::NsaRow::scan_from},
        {"scan_to_m", &sweep::NsaRow::scan_to},
        {"scan_step_m", &sweep::NsaRow::scan_step},
        {"site_attenuation_dB", &sweep::NsaRow::site_attenuation},
        {"height_at_minimum_m", &sweep::NsaRow::height_at_minimum},
        {"antenna_factor_dB_per_m", &sweep::NsaRow::antenna_factor},
        {"tx_model_antenna_factor_dB_per_m", &sweep::NsaRow::tx_model_af},
        {"rx_model_antenna_factor_dB_per_m", &sweep::NsaRow::rx_model_af},
        {"nsa_dB", &sweep::NsaRow::nsa},
        {"classical_nsa_dB", &sweep::NsaRow::classical},
        {"classical_height_m", &sweep::NsaRow::classical_height},
        {"nsa_minus_classical_dB", &sweep::NsaRow::nsa_minus_classical},
        {"measured_site_attenuation_dB", &sweep::NsaRow::measured_site_attenuation},
        {"tx_antenna_factor_dB_per_m", &sweep::NsaRow::tx_af},
        {"rx_antenna_factor_dB_per_m", &sweep::NsaRow::rx_af},
        {"coupling_correction_dB", &sweep::NsaRow::coupling},
        {"measured_nsa_dB", &sweep::NsaRow::measured},
        {"deviation_dB", &sweep::NsaRow::deviation},
        {"deviation_from_model_dB", &sweep::NsaRow::deviation_from_model},
        {"reference_site_attenuation_dB", &sweep::NsaRow::reference},
        {"site_attenuation_minus_reference_dB", &sweep::NsaRow::minus_reference},
    };
    for (const auto& [title, member] : fields)
      if (name == title) return Get([member](S, R r) { return value(r.*member); });
    // With network data the end of these column names comes from the header, so they are told by
    // their beginnings; both read the same fields that voltage readings use.
    if (s0.network) {
      const std::vector<std::string> h = sweep::nsa_header(s0);
      for (const auto& [prefix, member] : {std::pair{"through_s", &sweep::NsaRow::direct}, std::pair{"site_s", &sweep::NsaRow::site}})
        if (name.rfind(prefix, 0) == 0 && std::find(h.begin(), h.end(), name) != h.end())
          return Get([member](S, R r) { return value(r.*member); });
    }
    // The unit is part of the column name. Without a unit there are no such columns, and the test
    // keeps a name ending in "_" from matching.
    if (!unit.empty() && name == "v_direct_" + unit) return Get([](S, R r) { return value(r.direct); });
    if (!unit.empty() && name == "v_site_" + unit) return Get([](S, R r) { return value(r.site); });
    return std::nullopt;
  };
  fill_columns(
      t, n,
      [&](const std::string& name) -> std::optional<std::function<float(std::size_t)>> {
        const auto g = getter(name);
        if (!g) return std::nullopt;
        // rows and setup are captured by reference, which is enough because fill_columns calls the
        // function before it returns and does not keep it.
        return [g, &rows, &setup](std::size_t i) { return (*g)(setup(i), (*rows)[i]); };
      },
      [&](std::size_t i) { return sweep::nsa_cells(setup(i), (*rows)[i]); });

  if (request.path) {
    reporting([&] {
      sweep::NsaReport doc(pos, request.context);
      sweep::NsaFigure all(pos);
      std::size_t failed = 0, judged = 0;
      // The rows go into the report and the combined figure in the same order as in the table,
      // each with its position.
      for (std::size_t i = 0; i < n; ++i) {
        const sweep::NsaRow& r = (*rows)[i];
        all.add((*row_position)[i], r);
        doc.add((*row_position)[i], r);
        // Booleans added as 0 or 1: judged counts rows that have a verdict, failed those whose
        // verdict is false. Verdicts yes, no and none give judged 2 and failed 1.
        judged += r.pass.has_value();
        failed += r.pass && !*r.pass;
      }
      // The figure over all positions is made only when the setup names a position; otherwise the
      // report gets none.
      std::optional<sweep::Figure> combined;
      if (s0.position) combined = sweep::in_frequency_order(all.figure(failed, judged));
      save_report(request, doc.pdf(std::move(combined)));
      return 0;
    });
  }

  for (const sweep::NsaRow& r : *rows) t.notes.push_back(r.note);
  // Captures the shared pointers, not pos, rows' contents or the setup lambda: those references
  // end with this function while the table lives on in Python.
  t.csv = [positions_planned, row_position, rows] {
    std::string out = sweep::csv_record(sweep::nsa_header(positions_planned->front().setup));
    for (std::size_t i = 0; i < rows->size(); ++i)
      out += sweep::csv_record(sweep::nsa_cells((*positions_planned)[(*row_position)[i]].setup, (*rows)[i]));
    return out;
  };
  return t;
}

// Follows the same path as nsa, with a single setup in place of positions: texts, parsing, rows,
// optional report, columns, CSV. Row i belongs to frequency i.
Table af(py::object f, py::object radius, py::object half_length, py::object fixed_below, py::object impedance,
         py::object height, py::object polarization, py::object ground, py::object monopole, py::object jobs,
         py::object model, py::object report, py::object meta, py::object call, py::object antenna,
         py::object balun) {
  Args args(sweep::RunSetup::Kind::Af);
  args.text("--model", model, "model");
  args.path("--antenna", antenna, "antenna");
  args.number("--balun", balun, "balun_ratio");
  const Frequencies fr = frequencies_of(f);
  if (fr.text) args.add("--frequencies", *fr.text);
  args.number("--radius", radius, "radius_m");
  args.number("--half-length", half_length, "half_length_m");
  args.number("--fixed-below", fixed_below, "fixed_below_mhz");
  args.number("--impedance", impedance, "impedance_ohm");
  args.number("--height", height, "height_m");
  args.text("--polarization", polarization, "polarization");
  // Either a word for the library to read or a pair of numbers, which is joined with a comma: (5,
  // 13) becomes "5,13".
  if (!ground.is_none()) {
    if (PyUnicode_Check(ground.ptr())) {
      args.add("--ground", ground.cast<std::string>());
    } else if ((py::isinstance<py::tuple>(ground) || py::isinstance<py::list>(ground)) && py::len(ground) == 2) {
      const py::sequence s = py::reinterpret_borrow<py::sequence>(ground);
      args.add("--ground", number_text(s[0], "ground") + "," + number_text(s[1], "ground"));
    } else {
      wrong_type("ground", "'perfect' or (conductivity_mS_per_m, relative_permittivity)", ground);
    }
  }
  if (flag_of(monopole, "monopole")) args.monopole();
  jobs_argument(args, jobs);
  const sweep::RunSetup inv = args.parse();
  const ReportRequest request = report_request(report, meta, call, {});
  auto s = std::make_shared<sweep::AfSetup>(inv.af);
  // The checks give no result, while the wrapper is used for its translation of errors; the 0 is
  // ignored.
  usage([&] {
    sweep::check_geometry(*s);
    return 0;
  });
  const std::size_t n = fr.empty ? 0 : s->common.frequencies.size();
  const sweep::HalfLengths lengths(s->common);
  auto rows = std::make_shared<std::vector<sweep::AfRow>>(n);
  run_rows<sweep::AfRow>(
      n, inv.jobs, [&](std::size_t i) { return sweep::af_row(*s, lengths, s->common.frequencies.at(i)); },
      [&](std::size_t i, sweep::AfRow r) { (*rows)[i] = std::move(r); });
  if (request.path) {
    reporting([&] {
      sweep::AfReport doc(*s, request.context);
      sweep::AfFigure plot(*s);
      // Report and figure are fed from the stored rows, so the document shows the values the table
      // returns.
      for (const sweep::AfRow& r : *rows) {
        doc.add(r);
        plot.add(r);
      }
      save_report(request, doc.pdf(plot.figure()));
      return 0;
    });
  }

  Table t;
  t.kind = "af";
  t.rows = n;
  t.names = sweep::af_header(*s);
  using Get = std::function<float(const sweep::AfRow&)>;
  // A plain reference for the getters below. The CSV function takes the shared pointer instead,
  // since it lives longer.
  const sweep::AfSetup& S = *s;
  const auto getter = [&](const std::string& name) -> std::optional<Get> {
    using R = const sweep::AfRow&;
    if (name == "frequency_MHz") return Get([](R r) { return r.f.MHz; });
    // In free space there is no height, and the column is nan throughout.
    if (name == "height_m") return Get([&S](R) { return S.height.value_or(kNaN); });
    if (name == "conductivity_mS_per_m") return Get([&S](R) { return S.sigma; });
    if (name == "relative_permittivity") return Get([&S](R) { return S.eps_r; });
    if (name == "radius_m") return Get([&S](R) { return S.common.radius; });
    if (name == "impedance_ohm") return Get([&S](R) { return S.common.impedance; });
    const std::pair<const char*, sweep::Value sweep::AfRow::*> fields[] = {
        {"half_length_m", &sweep::AfRow::half_length},
        {"input_resistance_ohm", &sweep::AfRow::R_in},
        {"input_reactance_ohm", &sweep::AfRow::X_in},
        {"antenna_factor_dB_per_m", &sweep::AfRow::antenna_factor},
        {"image_resistance_ohm", &sweep::AfRow::R_image},
        {"image_reactance_ohm", &sweep::AfRow::X_image},
        {"vswr", &sweep::AfRow::vswr},
        {"mismatch_loss_dB", &sweep::AfRow::mismatch_loss},
        {"height_correction_dB", &sweep::AfRow::height_correction},
    };
    for (const auto& [title, member] : fields)
      if (name == title) return Get([member](R r) { return value(r.*member); });
    // No numeric source under this name: fill_columns takes the formatted cells.
    return std::nullopt;
  };
  fill_columns(
      t, n,
      [&](const std::string& name) -> std::optional<std::function<float(std::size_t)>> {
        const auto g = getter(name);
        if (!g) return std::nullopt;
        return [g, &rows](std::size_t i) { return (*g)((*rows)[i]); };
      },
      [&](std::size_t i) { return sweep::af_cells(S, (*rows)[i]); });

  for (const sweep::AfRow& r : *rows) t.notes.push_back(r.note);
  t.csv = [s, rows] {
    std::string out = sweep::csv_record(sweep::af_header(*s));
    for (const sweep::AfRow& r : *rows) out += sweep::csv_record(sweep::af_cells(*s, r));
    return out;
  };
  return t;
}

// The field program's rows: the feed point of the dipole over its ground
// (computed once per geometry), then the field at each distance.
Table field_rows(py::object f, py::object h, py::object distance, py::object height, py::object field_height,
                 py::object radius, py::object tip_radius, py::object polarization, py::object conductivity,
                 py::object eps_r, py::object impedance, py::object jobs) {
  const bool vertical = vertical_of(polarization);
  const bool perfect = conductivity.is_none();
  const py::float_ zero(0.0);
  const Broadcast<9> b({"f_mhz", "half_length_m", "distance_m", "height_m", "field_height_m", "radius_m",
                        "tip_radius_m", "conductivity_mS_per_m", "relative_permittivity"},
                       {f, h, distance, height, field_height, radius, or_value(tip_radius, radius),
                        or_value(conductivity, zero), eps_r});
  // One impedance for the whole call, read apart from the broadcast; an array with an axis is
  // refused.
  const Operand z0 = operand(impedance, "impedance_ohm");
  if (!z0.scalar && z0.array.ndim() != 0) throw py::type_error("impedance_ohm: expected a number");
  const float Z0 = z0.scalar ? z0.value : *z0.array.data();
  Out<float> space(b), surface(b), near(b), total(b), dB(b), vswr(b), d_out(b);
  Out<cfloat> zin(b);
  // The feed point depends on the geometry only: kept while it repeats, per
  // thread and call.
  struct Cache {
    // Number of the call the content belongs to. The cache is per thread and so survives on the
    // calling thread from one small input to the next.
    std::uint64_t call = 0;
    // The inputs of the feed point, as compared bit for bit. Polarization is not among them; the
    // call number covers it, as it is fixed within a call.
    std::array<float, 8> key{};
    bool valid = false;
    field::Constants c;
    field::Feed feed;
  };
  // Counts up before use, so the first call is number 1 and a fresh cache with 0 matches none.
  static std::atomic<std::uint64_t> calls{0};
  const std::uint64_t call = ++calls;
  run_elements(b, [&](const std::array<float, 9>& v, std::size_t n) {
    thread_local Cache cache;
    bool& valid = cache.valid;
    field::Constants& c = cache.c;
    field::Feed& feed = cache.feed;
    const float F = v[0], hl = v[1], d = v[2], hf = v[3], zp = v[4];
    const float a1 = v[5] == 0 ? num::kZeroRadius : v[5], a2 = v[6] == 0 ? num::kZeroRadius : v[6];
    const float sigma = perfect ? num::kPerfectSigma : v[7], epsr = perfect ? 1.0f : v[8];
    // Distance and field height are left out on purpose: when only they change, the costly
    // impedance is computed once per thread and reused.
    const std::array<float, 8> key{F, hl, hf, a1, a2, sigma, epsr, Z0};
    // The comparison is by bytes, so a nan equals the same nan and is not recomputed again and
    // again. 0 and -0 differ, which costs no more than one extra computation.
    if (cache.call != call || std::memcmp(key.data(), cache.key.data(), sizeof key) != 0) {
      cache.call = call;
      cache.key = key;
      // The field program takes a dipole whose feed point is not above its
      // half-length as horizontal; here it has no value.
      valid = !(vertical && !(hf > hl));
      // An invalid geometry is cached as well; the following elements with the same key go
      // straight to nan.
      if (valid) {
        c = field::run_constants(F, sigma, epsr);
        const float p = vertical ? 0.0f : 1.0f;
        num::fast::LossyImpedance z;
        // The fast form says by its result whether it could do the case; if not, the extended one
        // is used.
        if (!num::fast::imped(hf, c.k, hl, c.lambda, c.eps_i, a1, a2, p, z))
          z = num::fast::imped_extended(hf, c.k, hl, c.lambda, c.eps_i, a1, a2, p);
        feed = field::feed_quantities(z.Z, Z0, c.k, hl);
      }
    }
    // The distance is returned for invalid elements too, so that the row can still be recognised.
    d_out.data[n] = d;
    if (!valid) {
      space.data[n] = surface.data[n] = near.data[n] = total.data[n] = dB.data[n] = vswr.data[n] = kNaN;
      zin.data[n] = cfloat(kNaN, kNaN);
      return;
    }
    const field::Rows rows =
        field::distance_step(c, feed.C, hf, zp, d, vertical ? field::Form::Vertical : field::Form::Horizontal);
    // The step gives a pair of rows; the one matching the requested polarization is read.
    const field::Row& r = vertical ? rows.vertical : rows.horizontal;
    space.data[n] = r.space;
    surface.data[n] = r.surface;
    near.data[n] = r.near;
    total.data[n] = r.total;
    dB.data[n] = r.db;
    vswr.data[n] = feed.vswr;
    zin.data[n] = feed.Zin;
  }, jobs_of(jobs));
  Table t;
  t.kind = "field";
  // Counts elements. The columns keep the shape of the broadcast, so with arrays of several axes
  // this is more than the length of the first.
  t.rows = b.size();
  t.names = {"distance_m",           "space_wave_mV_per_m",    "surface_wave_mV_per_m", "near_field_mV_per_m",
             "total_field_mV_per_m", "total_field_dBuV_per_m", "input_impedance_ohm",   "vswr"};
  // Has to stand in the order of the names above, as the two lists are joined by position: the
  // impedance comes before the vswr. It is the one complex column.
  const py::object arrays[] = {d_out.array, space.array, surface.array, near.array, total.array, dB.array, zin.array, vswr.array};
  for (std::size_t c = 0; c < t.names.size(); ++c) t.columns[py::str(t.names[c])] = arrays[c];
  return t;
}

// Reads the file without the interpreter lock, then copies the points into numpy arrays. An
// s_parameter is checked before the file is opened; None leaves the choice to the library.
py::dict read_touchstone(py::object path, py::object parameter) {
  const std::string p = path_text(path, "path");
  std::optional<sweep::SParameter> which;
  if (!parameter.is_none()) {
    const std::string text = text_of(parameter, "s_parameter");
    which = sweep::s_parameter(text);
    if (!which) throw py::value_error("--s-parameter: expected two port numbers such as 21 or 31, got " + sweep::quoted(text));
  }
  sweep::Touchstone ts;
  {
    py::gil_scoped_release unlocked;
    try {
      ts = sweep::read_touchstone(p, which, true);
    } catch (const sweep::UsageError& e) {
      // The lock is taken back for the handling of the error, and the two guards are undone in
      // turn as the exception leaves.
      py::gil_scoped_acquire locked;
      throw py::value_error(e.what());
    }
  }
  const auto F = static_cast<py::ssize_t>(ts.points.size()), N = static_cast<py::ssize_t>(ts.ports);
  py::array_t<double> f(F);
  py::array_t<float> dB(F);
  // Axes are frequency and the two port indices. The copy below is flat, so the library's list
  // must hold points * ports * ports numbers in this order: 201 points of a two-port are 804.
  py::array_t<std::complex<double>> S({F, N, N});
  py::array_t<double> R(N);
  for (py::ssize_t i = 0; i < F; ++i) {
    f.mutable_data()[i] = ts.points[static_cast<std::size_t>(i)].MHz;
    // A point without a reading in decibels becomes nan.
    dB.mutable_data()[i] = ts.points[static_cast<std::size_t>(i)].reading_dB.value_or(kNaN);
  }
  std::copy(ts.S.begin(), ts.S.end(), S.mutable_data());
  std::copy(ts.reference_ohm.begin(), ts.reference_ohm.end(), R.mutable_data());
  py::dict out;
  out["f_mhz"] = f;
  out["s"] = S;
  out["reference_impedance_ohm"] = R;
  out["ports"] = ts.ports;
  out["version"] = ts.version;
  out["parameter"] = ts.parameter;
  out["reading_dB"] = dB;
  return out;
}

// Turns the model into dicts of columns, one for the wires and one for the transmission lines,
// each with arrays of equal length. The file is read without the interpreter lock; the arrays are
// made with it.
py::dict read_wire_model(py::object path) {
  const std::string p = path_text(path, "path");
  moment::WireModel m;
  {
    py::gil_scoped_release unlocked;
    try {
      m = moment::read_wire_model(p);
    } catch (const sweep::UsageError& e) {
      py::gil_scoped_acquire locked;
      throw py::value_error(e.what());
    }
  }
  const auto n = static_cast<py::ssize_t>(m.wires.size());
  py::array_t<std::int32_t> tag(n), segments(n), line(n);
  // Six columns, one per coordinate: x, y, z of the first end, then of the second. The values in
  // the loop and the names further down follow this order.
  py::array_t<float> ends[6] = {py::array_t<float>(n), py::array_t<float>(n), py::array_t<float>(n),
                                py::array_t<float>(n), py::array_t<float>(n), py::array_t<float>(n)};
  py::array_t<float> radius(n);
  for (py::ssize_t i = 0; i < n; ++i) {
    const moment::Wire& w = m.wires[static_cast<std::size_t>(i)];
    tag.mutable_data()[i] = w.tag;
    segments.mutable_data()[i] = w.segments;
    const float xyz[6] = {w.a.x, w.a.y, w.a.z, w.b.x, w.b.y, w.b.z};
    for (int k = 0; k < 6; ++k) ends[k].mutable_data()[i] = xyz[k];
    radius.mutable_data()[i] = w.radius;
    line.mutable_data()[i] = w.line;
  }
  py::dict wires;
  wires["tag"] = tag;
  wires["segments"] = segments;
  const char* names[6] = {"x1_m", "y1_m", "z1_m", "x2_m", "y2_m", "z2_m"};
  for (int k = 0; k < 6; ++k) wires[names[k]] = ends[k];
  wires["radius_m"] = radius;
  wires["line"] = line;
  // The lines have a count of their own; a model without lines gives empty arrays, not missing
  // keys.
  const auto nl = static_cast<py::ssize_t>(m.lines.size());
  py::array_t<std::int32_t> tag1(nl), segment1(nl), tag2(nl), segment2(nl), lline(nl);
  py::array_t<float> z0(nl), length(nl);
  for (py::ssize_t i = 0; i < nl; ++i) {
    const moment::TransmissionLine& l = m.lines[static_cast<std::size_t>(i)];
    tag1.mutable_data()[i] = l.from.tag;
    segment1.mutable_data()[i] = l.from.segment;
    tag2.mutable_data()[i] = l.to.tag;
    segment2.mutable_data()[i] = l.to.segment;
    z0.mutable_data()[i] = l.z0;
    length.mutable_data()[i] = l.length;
    lline.mutable_data()[i] = l.line;
  }
  py::dict lines;
  lines["tag1"] = tag1;
  lines["segment1"] = segment1;
  lines["tag2"] = tag2;
  lines["segment2"] = segment2;
  lines["z0_ohm"] = z0;
  lines["length_m"] = length;
  lines["line"] = lline;
  py::dict out;
  out["name"] = m.name;
  out["wires"] = wires;
  // The feed is a single place, given as the pair (tag, segment).
  out["feed"] = py::make_tuple(m.feed.tag, m.feed.segment);
  out["lines"] = lines;
  return out;
}

py::object interpolate_table(py::object path, py::object column, py::object f, py::object jobs) {
  const std::string p = path_text(path, "path");
  const std::string col = text_of(column, "column");
  // The file is read once, before the elements; the threads then only look values up in the table.
  const sweep::DecibelTable table = usage([&] { return sweep::read_decibel_table(p, col); });
  const Broadcast<1> b({"f_mhz"}, {f});
  Out<float> dB(b);
  // Where the table gives no value for a frequency, the element is nan.
  run_elements(b, [&](const std::array<float, 1>& v, std::size_t n) { dB.data[n] = table.at(v[0]).value_or(kNaN); }, jobs_of(jobs));
  return dB.result(b.scalar());
}

// Formats numbers as the library's tables do. The work is done on the calling thread whatever the
// size, first into C++ strings and then into Python objects.
py::object edited(py::object values, int decimals) {
  if (decimals < 0 || decimals > 20) throw py::value_error("decimals: expected 0 to 20, got " + std::to_string(decimals));
  const Broadcast<1> b({"values"}, {values});
  std::vector<std::string> text(b.size());
  b.each([&](const std::array<float, 1>& v, std::size_t n) { text[n] = sweep::edited(v[0], decimals); });
  // A single number always has one element, so front() exists. An empty array is no scalar and
  // goes on to the array result.
  if (b.scalar()) return py::str(text.front());
  py::array out = text_column(text);
  // The texts were collected by flat index in C order, so reshaping puts them back where their
  // numbers stood.
  return out.attr("reshape")(py::cast(b.shape()));
}

}  // namespace

// ---- antenna calibration ------------------------------------------------------

Table calibrate(py::object f, py::object pair12, py::object pair13, py::object pair23, py::object polarization,
                py::object distance, py::object source_height, py::object radius, py::object half_length,
                py::object fixed_below, py::object impedance, py::object heights, py::object clearance,
                py::object correction, py::object uncertainty, py::object check, py::object check_pair,
                py::object tolerance, py::object jobs, py::object report, py::object meta, py::object call,
                py::object antennas, py::object s_parameter) {
  // Same path as nsa and af; the planning step here reads the pair files and settles the
  // frequencies and the inputs of each row.
  Args args(sweep::RunSetup::Kind::Calibrate);
  args.text("--s-parameter", s_parameter, "s_parameter");
  if (!antennas.is_none()) {
    if (!py::isinstance<py::tuple>(antennas) && !py::isinstance<py::list>(antennas))
      wrong_type("antennas", "three paths (a tuple or a list)", antennas);
    const py::sequence a = py::reinterpret_borrow<py::sequence>(antennas);
    std::string files;
    // Joined with commas into one option text: three paths a, b, c become "a,b,c". The number of
    // paths is not counted here.
    for (std::size_t k = 0; k < a.size(); ++k) files += (k ? "," : "") + path_text(a[k], "antennas");
    args.add("--antennas", files);
  }
  const Frequencies fr = frequencies_of(f);
  if (fr.text) args.add("--frequencies", *fr.text);
  args.path("--pair12", pair12, "pair12");
  args.path("--pair13", pair13, "pair13");
  args.path("--pair23", pair23, "pair23");
  args.text("--polarization", polarization, "polarization");
  args.number("--distance", distance, "distance_m");
  args.number("--source-height", source_height, "source_height_m");
  args.number("--radius", radius, "radius_m");
  args.number("--half-length", half_length, "half_length_m");
  args.number("--fixed-below", fixed_below, "fixed_below_mhz");
  args.number("--impedance", impedance, "impedance_ohm");
  scan_argument(args, heights);
  args.number("--clearance", clearance, "clearance_m");
  if (!correction.is_none()) args.add("--correction", path_text(correction, "correction"));
  args.number("--uncertainty", uncertainty, "uncertainty_db");
  args.path("--check", check, "check");
  args.text("--check-pair", check_pair, "check_pair");
  args.number("--tolerance", tolerance, "tolerance_db");
  jobs_argument(args, jobs);
  const sweep::RunSetup inv = args.parse();
  const ReportRequest request = report_request(report, meta, call, inv.calibration.files.inputs());
  auto s = std::make_shared<sweep::CalibrateSetup>(inv.calibration.setup);
  // Shared like the rows, though the CSV function does not need it: the plan serves the
  // computation, the report and the metadata.
  auto plan = std::make_shared<sweep::CalibrationPlan>(
      usage([&] { return sweep::plan_calibration(*s, args.frequencies_given(), inv.calibration.files); }));
  const std::size_t n = fr.empty ? 0 : plan->frequencies.size();
  const sweep::HalfLengths lengths(s->geometry.common);
  auto rows = std::make_shared<std::vector<sweep::CalibrationRow>>(n);
  run_rows<sweep::CalibrationRow>(
      n, inv.jobs,
      [&](std::size_t i) { return sweep::calibration_row(*s, lengths, plan->frequencies.at(i), plan->inputs[i]); },
      [&](std::size_t i, sweep::CalibrationRow r) { (*rows)[i] = std::move(r); });
  if (request.path) {
    reporting([&] {
      // A copy with the planned frequencies put in, for the report and its figure. The setup in s
      // stays as parsed and goes on serving header and cells.
      sweep::CalibrateSetup planned = *s;
      planned.geometry.common.frequencies = plan->frequencies;
      sweep::CalibrationReport doc(planned, request.context);
      std::vector<sweep::CalibrationPoint> points;
      for (const sweep::CalibrationRow& r : *rows) {
        doc.add(r);
        points.push_back({r.f, r.corrected, r.expanded});
      }
      save_report(request, doc.pdf(sweep::calibration_figure(planned, std::move(points))));
      return 0;
    });
  }

  Table t;
  for (const sweep::FileMetadata& f : plan->metadata) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const sweep::Table::Pair& p : f.pairs) pairs.emplace_back(p.key, p.value);
    t.metadata.emplace_back(f.file, std::move(pairs));
  }
  t.kind = "calibrate";
  t.rows = n;
  t.names = sweep::calibration_header(*s);
  using Get = std::function<float(const sweep::CalibrationRow&)>;
  const sweep::NsaSetup& g = s->geometry;
  const auto getter = [&](const std::string& name) -> std::optional<Get> {
    using R = const sweep::CalibrationRow&;
    if (name == "frequency_MHz") return Get([](R r) { return r.f.MHz; });
    if (name == "distance_m") return Get([&g](R) { return g.distance; });
    if (name == "source_height_m") return Get([&g](R) { return g.source_height; });
    if (name == "impedance_ohm") return Get([&g](R) { return g.common.impedance; });
    if (name == "radius_m") return Get([&g](R) { return g.common.radius; });
    if (name == "scan_from_m") return Get([&g](R) { return g.heights.from; });
    if (name == "scan_to_m") return Get([&g](R) { return g.heights.to; });
    if (name == "scan_step_m") return Get([&g](R) { return g.heights.step; });
    // Read without a test, so the header may name this column only for a setup that has an
    // uncertainty.
    if (name == "reading_uncertainty_dB") return Get([&s](R) { return *s->uncertainty; });
    if (name == "tolerance_dB") return Get([&s](R) { return s->tolerance; });
    const std::pair<const char*, sweep::Value sweep::CalibrationRow::*> fields[] = {
        {"half_length_m", &sweep::CalibrationRow::half_length},
        {"classical_nsa_dB", &sweep::CalibrationRow::classical},
        {"model_nsa_dB", &sweep::CalibrationRow::model},
        {"standard_uncertainty_dB", &sweep::CalibrationRow::standard},
        {"expanded_uncertainty_dB", &sweep::CalibrationRow::expanded},
        {"check_site_attenuation_dB", &sweep::CalibrationRow::check},
        {"predicted_site_attenuation_dB", &sweep::CalibrationRow::predicted},
        {"check_deviation_dB", &sweep::CalibrationRow::check_deviation},
    };
    for (const auto& [title, member] : fields)
      if (name == title) return Get([member](R r) { return value(r.*member); });
    // Columns that exist once per antenna or pair. Index 0 is antenna "1" in the names:
    // "antenna_factor_1_dB_per_m" reads factor[0]. Site attenuations are named by the pair, from
    // kPairs, at the same index.
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string antenna(1, static_cast<char>('1' + k));
      if (name == std::string("site_attenuation_") + sweep::kPairs[k] + "_dB") return Get([k](R r) { return value(r.A[k]); });
      if (name == "antenna_factor_" + antenna + "_dB_per_m") return Get([k](R r) { return value(r.factor[k]); });
      if (name == "correction_" + antenna + "_dB") return Get([k](R r) { return value(r.correction[k]); });
      if (name == "corrected_antenna_factor_" + antenna + "_dB_per_m")
        return Get([k](R r) { return value(r.corrected[k]); });
    }
    return std::nullopt;
  };
  fill_columns(
      t, n,
      [&](const std::string& name) -> std::optional<std::function<float(std::size_t)>> {
        const auto g = getter(name);
        if (!g) return std::nullopt;
        return [g, &rows](std::size_t i) { return (*g)((*rows)[i]); };
      },
      [&](std::size_t i) { return sweep::calibration_cells(*s, (*rows)[i]); });

  for (const sweep::CalibrationRow& r : *rows) t.notes.push_back(r.note);
  // Shared pointers again, so that the text can be made after this function has ended.
  t.csv = [s, rows] {
    std::string out = sweep::csv_record(sweep::calibration_header(*s));
    for (const sweep::CalibrationRow& r : *rows) out += sweep::csv_record(sweep::calibration_cells(*s, r));
    return out;
  };
  return t;
}

// Makes the module: the Table type first, then the functions. An exception thrown by a function
// reaches Python as the type chosen above, such as ValueError, TypeError or OSError.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of antenna_suite; use the package antenna_suite.";

  // Has no constructor for Python; tables come from the functions below. Note that `columns` gives
  // the names, while the arrays are reached as attributes or by index.
  py::class_<Table>(m, "Table")
      .def_readonly("kind", &Table::kind)
      .def_property_readonly("columns", [](const Table& t) { return t.names; })
      .def_property_readonly("notes", [](const Table& t) { return t.notes; })
      .def_property_readonly("metadata",
                             [](const Table& t) {
                               py::dict out;
                               // The files are the keys, so of two entries with one name the later
                               // stays.
                               for (const auto& [file, pairs] : t.metadata) out[py::str(file)] = pairs;
                               return out;
                             })
      .def("__len__", [](const Table& t) { return t.rows; })
      .def("__getattr__",
           [](const Table& t, const std::string& name) -> py::object {
             // Python asks here only after the normal lookup has failed, so a column named like a
             // method or property could be reached by index alone. The error has to be
             // AttributeError for hasattr() and getattr() with a default to work.
             if (t.columns.contains(name)) return t.columns[py::str(name)];
             throw py::attribute_error("no column " + name + " (columns: " +
                                       [&] {
                                         std::string s;
                                         for (const std::string& c : t.names) s += (s.empty() ? "" : ", ") + c;
                                         return s;
                                       }() + ")");
           })
      .def("__getitem__",
           [](const Table& t, const std::string& name) -> py::object {
             if (t.columns.contains(name)) return t.columns[py::str(name)];
             throw py::key_error(name);
           })
      .def("__dir__",
           [](py::object self) {
             // Starts from object's own listing and adds the column names, which completes them in
             // an interactive session.
             py::list out = py::module_::import("builtins").attr("object").attr("__dir__")(self);
             for (const std::string& c : self.cast<const Table&>().names) out.append(c);
             return out;
           })
      .def("to_csv",
           [](const Table& t) -> py::object {
             // A field table has no CSV text and gives None. For the others the text is made anew
             // at each call.
             if (!t.csv) return py::none();
             return py::str(t.csv());
           })
      .def("to_pandas",
           [](const Table& t) {
             // Filled in the order of the header, which the data frame keeps. pandas is imported
             // at this point only, so the module loads without it.
             py::dict d;
             for (const std::string& c : t.names) d[py::str(c)] = t.columns[py::str(c)];
             return py::module_::import("pandas").attr("DataFrame")(d);
           })
      .def("__repr__", [](const Table& t) {
        std::string s = "<antenna_suite." + t.kind + " table: " + std::to_string(t.rows) + " rows; ";
        for (std::size_t i = 0; i < t.names.size(); ++i) s += (i ? ", " : "") + t.names[i];
        return s + ">";
      });

  // Every argument positional: the package's functions give the keywords,
  // their defaults and the documentation.
  m.def("sici", &sici);
  m.def("tuned_half_length", &tuned_half_length);
  m.def("input_impedance", &input_impedance);
  m.def("antenna_factor", &antenna_factor);
  m.def("mutual_impedance", &mutual_impedance);
  m.def("site_attenuation", &site_attenuation);
  m.def("classical_nsa", &classical_nsa);
  m.def("nsa", &nsa);
  m.def("measured_nsa", &measured_nsa);
  m.def("calibrate", &calibrate);
  m.def("af", &af);
  // The one binding here whose Python name differs from the function's: in C++ `field` is already
  // a namespace.
  m.def("field", &field_rows);
  m.def("read_touchstone", &read_touchstone);
  m.def("read_wire_model", &read_wire_model);
  m.def("interpolate_table", &interpolate_table);
  m.def("edited", &edited);
}
