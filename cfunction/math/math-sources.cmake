# The functions of math.h beyond the exact ones: one archive member per public function and one
# per core that several of them share. Included by the toolkit (the runtime archive) and by the
# tests (the same C built for the host, each public name renamed cfmath_NAME).
set(CFUNCTION_MATH_MEMBERS
  two_over_pi exp_core log_core reduce_pio2 sincos_core atan_core pow_cases pow_core
  reduce_pio2f sincosf_core atanf_core inverse_sinef hyperbolic_core
  exp log sin cos tan atan atan2 pow fmod sinh cosh tanh log10 asin acos hypot
  sinf cosf tanf atanf atan2f expf logf powf fmodf sinhf coshf tanhf log10f asinf acosf hypotf
  ldexp frexp modf)
# The public names, which the host build renames.
set(CFUNCTION_MATH_NAMES
  sin cos tan asin acos atan atan2 sinh cosh tanh exp log log10 pow fmod hypot
  sinf cosf tanf asinf acosf atanf atan2f sinhf coshf tanhf expf logf log10f powf fmodf hypotf
  ldexp frexp modf)
