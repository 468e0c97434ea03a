# Embedding of the two public verification keys.
#
# A product build names the public-key PEM files of the release key and of the second key. When a
# file is not named, the build makes a 2048-bit key pair of its own inside the build tree (once; a
# later configure run keeps it) and embeds its public half. Private keys never leave the build tree.

find_program(SKARPEL_OPENSSL_EXECUTABLE openssl REQUIRED)

# skarpel_generate_key_pair(<private PEM path>): makes the pair unless the file is already there.
function(skarpel_generate_key_pair private_pem)
    if(EXISTS "${private_pem}")
        return()
    endif()
    get_filename_component(dir "${private_pem}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    execute_process(
        COMMAND "${SKARPEL_OPENSSL_EXECUTABLE}" genpkey -algorithm RSA
                -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:65537 -out "${private_pem}"
        RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        file(REMOVE "${private_pem}")
        message(FATAL_ERROR "cannot make the key pair ${private_pem}: ${error}")
    endif()
endfunction()

# skarpel_public_modulus(<PEM path> <is public: TRUE/FALSE> <out var>): the 2048-bit modulus of the
# key as a C initialiser list of 256 bytes, most significant first. Refuses other sizes and any
# public exponent but 65537, which is the only one the verifier uses.
function(skarpel_public_modulus pem is_public out_var)
    if(NOT EXISTS "${pem}")
        message(FATAL_ERROR "key file not found: ${pem}")
    endif()
    set(pubin "")
    if(is_public)
        set(pubin "-pubin")
    endif()
    execute_process(
        COMMAND "${SKARPEL_OPENSSL_EXECUTABLE}" rsa ${pubin} -in "${pem}" -noout -modulus -text
        RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot read the RSA key ${pem}: ${error}")
    endif()
    if(NOT text MATCHES "xponent: 65537 ")
        message(FATAL_ERROR "the RSA key ${pem} must have the public exponent 65537")
    endif()
    if(NOT text MATCHES "Modulus=([0-9A-Fa-f]+)")
        message(FATAL_ERROR "no modulus in the RSA key ${pem}")
    endif()
    set(hex "${CMAKE_MATCH_1}")
    string(LENGTH "${hex}" digits)
    if(NOT digits EQUAL 512)
        message(FATAL_ERROR "the RSA key ${pem} must be 2048 bits long")
    endif()
    string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," bytes "${hex}")
    # Sixteen bytes a line keeps the generated source readable.
    string(REPEAT "0x..," 16 line_pattern)
    string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
    string(STRIP "${bytes}" bytes)
    set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# skarpel_embedded_key(<name> <named PEM or empty> <out modulus var> <out test private key var>):
# the modulus to embed, and the private key of the build's own pair when that pair is embedded
# (empty for a product key, whose private half the build never sees).
function(skarpel_embedded_key name named_pem out_modulus out_private)
    if(named_pem)
        skarpel_public_modulus("${named_pem}" TRUE modulus)
        set(private "")
    else()
        set(private "${CMAKE_CURRENT_BINARY_DIR}/keys/${name}_private.pem")
        skarpel_generate_key_pair("${private}")
        skarpel_public_modulus("${private}" FALSE modulus)
    endif()
    set(${out_modulus} "${modulus}" PARENT_SCOPE)
    set(${out_private} "${private}" PARENT_SCOPE)
endfunction()
