"""What the tests share: the X display and screen of the black-box cases and the package test,
the Debian roots, the Windows executables' reader, the Netpbm reader."""
