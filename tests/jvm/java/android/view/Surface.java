// Test stand-in for the platform's android.view.Surface: only the field through which
// the library finds the native surface behind the Java object.
package android.view;

public class Surface {
    public long mNativeObject;

    public Surface(long nativeObject) {
        mNativeObject = nativeObject;
    }
}
