// Physical and numeric constants, as stored (single precision).
#pragma once

namespace num {

inline constexpr float kLightMHzMetres = 299.79245f;  // c in m*MHz: lambda = c / F
inline constexpr float kTwoPi = 6.2831855f;           // 2*pi; also written 6.28318548
inline constexpr float kPi = 3.14159274f;             // pi
inline constexpr float kDegToRad = 0.0174532924f;     // pi/180
inline constexpr float kLossFactor = 17.975f;         // 1e-3/(2*pi*1e6*eps0): x = sigma*17.975/F
inline constexpr float kPerfectSigma = 1.0e30f;       // conductivity standing for a perfect ground
inline constexpr float kZeroRadius = 1.0e-30f;        // replaces a wire radius typed as 0

}  // namespace num
